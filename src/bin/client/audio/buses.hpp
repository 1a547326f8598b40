#pragma once
// The three volume buses every game sound is routed into, and the global volume that follows
// the `audio_volume` setting. Each bus is a chain of three entities: the bus (its input, found
// by its `AudioBus` label), a loudness meter, and a volume node feeding the main bus.

#include <cstdint>

#include "engine/audio/components.hpp"
#include "engine/ecs/entity.hpp"

namespace engine {
class World;
}

namespace client::audio {

enum class AudioBus : std::uint8_t {
  Spatial = 0,    // positional sounds of the server
  Collision = 1,  // collision sounds
  Ui = 2,         // sounds without a position: server one-shots, footsteps, weapon sounds
};

// The Collision bus runs at this share of the set volume.
inline constexpr float kCollisionBusScale = 0.01f;
inline constexpr float kSmoothingSeconds = 0.015f;
inline constexpr float kMinimumGain = 0.00001f;

// A volume node at linear `volume` with the game's smoothing and minimum gain.
engine::audio::VolumeNode game_volume(float volume);

// On a bus entity: the rest of its chain.
struct BusChain {
  engine::Entity meter;
  engine::Entity volume;
};

struct GlobalVolumeState {
  float volume = 1.0f;        // the global volume last taken over from the settings
  float last_applied = 1.0f;  // the setting the bus volumes were last set from
};

// Start-up: builds the Collision, Spatial and Ui buses, in that order.
void setup_audio_buses(engine::World& world);
// Every frame: a change of `audio_volume` by more than 0.001 reaches the buses' volume nodes.
void update_global_volume(engine::World& world);

}  // namespace client::audio
