#pragma once
// How the audio debug overlay shows each bus: its name, label and colour, in meter order.

#include <array>
#include <string_view>

#include "engine/ui/color.hpp"
#include "src/bin/client/audio/debug_markers.hpp"

namespace client::audio {

inline constexpr std::array<BusType, 4> kBusTypes = {BusType::Main, BusType::Collision,
                                                     BusType::Spatial, BusType::Ui};

struct BusLook {
  std::string_view name;   // in log lines
  std::string_view label;  // under its bar
  float red, green, blue;  // sRGB
};

inline constexpr std::array<BusLook, 4> kBusLooks = {{
    {"Main", "main", 1.0f, 1.0f, 1.0f},
    {"Collision", "coll", 1.0f, 0.5f, 0.0f},
    {"Spatial", "spat", 0.0f, 1.0f, 0.5f},
    {"Ui", "ui", 0.5f, 0.5f, 1.0f},
}};

inline const BusLook& look_of(BusType bus) {
  return kBusLooks[static_cast<size_t>(bus)];
}

inline engine::ui::Color bus_color(BusType bus) {
  const BusLook& look = look_of(bus);
  return engine::ui::Color::srgb(look.red, look.green, look.blue);
}

}  // namespace client::audio
