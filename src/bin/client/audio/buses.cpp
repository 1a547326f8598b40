/*
 * Builds the audio graph's three game buses and keeps their loudness in step with the
 * `audio_volume` setting. Sound enters at the bus entity and flows through the meter and the
 * volume node into the main bus. `setup_audio_buses` records the volume it used in
 * `GlobalVolumeState`, and `update_global_volume` compares against that record and rewrites only
 * the volume nodes, found through `BusChain`.
 */
#include "src/bin/client/audio/buses.hpp"

#include <cmath>
#include <limits>

#include "engine/ecs/world.hpp"
#include "engine/log/log.hpp"
#include "src/bin/client/audio/debug_markers.hpp"
#include "src/bin/client/state.hpp"

namespace client::audio {

namespace {

constexpr std::string_view kLog = "client::audio::manager";

// Percent as a whole number: the fraction dropped, saturating, NaN as 0.
int whole_percent(float volume) {
  const double percent = static_cast<double>(volume) * 100.0;
  // NaN and out-of-range values are handled first because casting them to `int` is undefined. A
  // volume of 0.125 gives 12.5 and is logged as 12.
  if (std::isnan(percent)) return 0;
  if (percent >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (percent <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(percent);
}

// At a setting of 0.5 the Collision bus gets 0.005 and the other two get 0.5.
float bus_volume(AudioBus bus, float volume) {
  return bus == AudioBus::Collision ? volume * kCollisionBusScale : volume;
}

// Spawns the chain from its output back to its input, because each entity names the one it feeds
// and needs that id first.
engine::Entity spawn_bus(engine::Commands& commands, AudioBus bus, BusType type,
                         engine::Entity main_bus, float volume) {
  using namespace engine::audio;
  engine::Entity volume_node =
      commands.spawn(game_volume(bus_volume(bus, volume)), AudioConnections{{main_bus}}).id();
  engine::Entity meter = commands.spawn(LoudnessMeterNode{}, AudioConnections{{volume_node}}).id();
  return commands
      .spawn(bus, BusNode{}, AudioLoudnessMonitor{type}, BusTypeMarker{type},
             BusChain{meter, volume_node}, AudioConnections{{meter}})
      .id();
}

}  // namespace

engine::audio::VolumeNode game_volume(float volume) {
  return {engine::audio::Volume::linear(volume), kSmoothingSeconds, kMinimumGain};
}

void setup_audio_buses(engine::World& world) {
  const float volume = world.resource<GameSettings>().audio_volume;
  engine::log::info(kLog, "Audio buses werden aufgebaut... (volume: {}%)", whole_percent(volume));
  // A `MainBus` entity must exist by now; otherwise this stays a default `Entity` and the buses
  // have no real target.
  engine::Entity main_bus;
  for (auto [entity] : world.query<engine::Entity, engine::With<engine::audio::MainBus>>()) {
    main_bus = entity;
  }
  engine::Commands& commands = world.commands();
  engine::Entity collision =
      spawn_bus(commands, AudioBus::Collision, BusType::Collision, main_bus, volume);
  engine::Entity spatial =
      spawn_bus(commands, AudioBus::Spatial, BusType::Spatial, main_bus, volume);
  engine::Entity ui = spawn_bus(commands, AudioBus::Ui, BusType::Ui, main_bus, volume);
  auto state = world.resource_mut<GlobalVolumeState>();
  // Recording the applied volume keeps the first `update_global_volume` from setting it again.
  state->volume = volume;
  state->last_applied = volume;
  engine::log::info(kLog, "Audio buses fertig, baba! collision_bus={}, spatial_bus={}, ui_bus={}",
                    collision, spatial, ui);
}

void update_global_volume(engine::World& world) {
  const float volume = world.resource<GameSettings>().audio_volume;
  auto state = world.resource_mut<GlobalVolumeState>();
  // NaN compares as not greater, so it changes nothing.
  if (!(std::abs(volume - state.read().last_applied) > 0.001f)) return;
  // The comparison is with the last applied value, not last frame's, so a slow drift still takes
  // effect once it adds up to more than 0.001.
  state->volume = volume;
  state->last_applied = volume;
  for (auto [bus, chain] : world.query<const AudioBus, const BusChain>()) {
    if (auto node = world.get_mut<engine::audio::VolumeNode>(chain.volume)) {
      // Replaces the volume alone; the node's smoothing time and minimum gain stay as
      // `game_volume` set them.
      node->volume = engine::audio::Volume::linear(bus_volume(bus, volume));
    }
  }
}

}  // namespace client::audio
