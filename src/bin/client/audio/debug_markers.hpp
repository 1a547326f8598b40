#pragma once
// What the audio debug overlay needs to tell its meters apart: the bus a meter belongs to.

#include <cstdint>

namespace client::audio {

enum class BusType : std::uint8_t { Main = 0, Collision = 1, Spatial = 2, Ui = 3 };

// On the bus entities (and the overlay's main-bus meter): which meter belongs to which bus.
struct AudioLoudnessMonitor {
  BusType bus = BusType::Main;
};
struct BusTypeMarker {
  BusType bus = BusType::Main;
};

}  // namespace client::audio
