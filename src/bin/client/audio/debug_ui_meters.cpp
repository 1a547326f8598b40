/*
 * Ties the loudness meters of the audio graph to their buses and shows their readings in the debug
 * panel. The main bus gets a meter of its own first; once four meters give readings, each is
 * entered in the map in AudioDebugState, through which the display later finds the bus of a
 * reading. Attaching and mapping return early once done, so both can be called repeatedly. The
 * display works only while the overlay is visible, and passes loudness and volume to the text and
 * bars in arrays indexed by BusType.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "engine/app/time.hpp"
#include "engine/audio/audio_plugin.hpp"
#include "engine/ecs/world.hpp"
#include "engine/log/log.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/audio/buses.hpp"
#include "src/bin/client/audio/collision_sounds.hpp"
#include "src/bin/client/audio/debug_ui.hpp"
#include "src/bin/client/audio/debug_ui_look.hpp"
#include "src/bin/client/state.hpp"

namespace client::audio {

namespace {

constexpr std::string_view kLog = "client::audio::debug_ui";
constexpr float kRefreshSeconds = 0.05f;
// Stands in for a bus without a reading, which then shows -60.0 LUFS and, through bar_height, an
// empty bar.
constexpr double kFloor = -60.0;

using engine::audio::LoudnessMeterNode;
using engine::audio::LoudnessMeterReading;
using engine::audio::MainBus;

std::optional<engine::Entity> single_main_bus(engine::World& world) {
  auto found = world.query<engine::Entity, engine::With<MainBus>>().single();
  if (!found) return std::nullopt;
  return std::get<0>(*found);
}

BusType type_of(AudioBus bus) {
  switch (bus) {
    case AudioBus::Spatial:
      return BusType::Spatial;
    case AudioBus::Collision:
      return BusType::Collision;
    case AudioBus::Ui:
      return BusType::Ui;
  }
  return BusType::Main;
}

// Relies on the BusType values running from 0 to 3, in the order of kBusLooks and of the
// four-element arrays in update_audio_debug_display.
size_t index_of(BusType bus) {
  return static_cast<size_t>(bus);
}

// The bar's height in px for a loudness: -60 LUFS and below empty, 0 and above full.
float bar_height(double loudness) {
  // -30 LUFS gives a share of 0.5 and so 50 px, half of the 100 px background that
  // spawn_meter_column builds. The clamp also takes a reading of minus infinity to 0.
  const double share = std::min(1.0, std::max(0.0, (loudness + 60.0) / 60.0));
  return static_cast<float>(share * 100.0);
}

engine::ui::Color bar_color(BusType bus, double loudness) {
  // Both limits are exclusive: exactly -6 is still yellow and exactly -12 still has the bus's
  // colour. Red is tested first because -3 would pass the yellow test too.
  if (loudness > -6.0) return engine::ui::Color::srgb(1.0f, 0.0f, 0.0f);
  if (loudness > -12.0) return engine::ui::Color::srgb(1.0f, 1.0f, 0.0f);
  return bus_color(bus);
}

}  // namespace

void setup_main_bus_monitor(engine::World& world) {
  auto state = world.resource_mut<AudioDebugState>();
  std::optional<engine::Entity> main_bus = single_main_bus(world);
  // Without a single main bus the flag stays false, so a later call tries again.
  if (!main_bus || state.read().monitor_attached) return;
  // A meter attached during an earlier game is still in the graph.
  if (world
          .query<engine::Entity, engine::With<LoudnessMeterNode>,
                 engine::With<AudioLoudnessMonitor>>()
          .count() > 0) {
    // cleanup_audio_debug_state clears this flag but leaves the meter entity alone, so after a
    // return to the game it is the query that prevents a second meter.
    state->monitor_attached = true;
    return;
  }
  engine::log::info(kLog, "Attaching a loudness monitor to the main bus {}", *main_bus);
  engine::Entity meter = world.commands()
                             .spawn(LoudnessMeterNode{}, AudioLoudnessMonitor{BusType::Main},
                                    BusTypeMarker{BusType::Main})
                             .id();
  engine::audio::connect(world.commands(), *main_bus, meter);
  state->monitor_attached = true;
}

void map_loudness_nodes_to_buses(engine::World& world) {
  auto state = world.resource_mut<AudioDebugState>();
  if (!state.read().meter_buses.empty()) return;
  // One meter for the main bus and one for each of the three game buses. Nothing is mapped before
  // all four have a reading, because a partly filled map would count as finished at the check
  // above.
  if (world
          .query<engine::Entity, engine::With<LoudnessMeterNode>,
                 engine::With<LoudnessMeterReading>>()
          .count() != 4) {
    return;
  }
  for (auto [bus, chain] : world.query<const AudioBus, const BusChain>()) {
    state->meter_buses[chain.meter] = type_of(bus);
    engine::log::info(kLog, "audio debug: meter {} is the {} bus", chain.meter,
                      look_of(type_of(bus)).name);
  }
  if (!single_main_bus(world)) return;
  for (auto [meter, monitor] :
       world.query<engine::Entity, const AudioLoudnessMonitor, engine::With<LoudnessMeterNode>>()) {
    if (monitor.bus != BusType::Main) continue;
    state->meter_buses[meter] = BusType::Main;
    engine::log::info(kLog, "audio debug: meter {} is the Main bus", meter);
  }
}

void update_audio_debug_display(engine::World& world) {
  auto state = world.resource_mut<AudioDebugState>();
  if (!state.read().visible) return;
  state->update_timer += world.resource<engine::Time>().delta_seconds();
  if (state.read().update_timer < kRefreshSeconds) return;
  // Restarts from zero and drops the remainder. At 144 frames a second a frame takes about 6.9 ms,
  // so the eighth frame reaches 55.6 ms and refreshes.
  state->update_timer = 0.0f;

  std::array<double, 4> loudness;
  loudness.fill(kFloor);
  double main_peak = kFloor;
  if (world.query<engine::Entity, engine::With<LoudnessMeterNode>>().count() == 0 ||
      state.read().meter_buses.empty()) {
    return;
  }
  for (auto [meter, measured] : world.query<engine::Entity, const LoudnessMeterReading>()) {
    auto found = state.read().meter_buses.find(meter);
    if (found == state.read().meter_buses.end()) continue;
    const BusType bus = found->second;
    const auto& reading = measured.reading;
    // Keeps near-silent buses out of the log, which otherwise gets a line per bus at each refresh.
    if (reading.momentary_lufs > -59.0) {
      engine::log::info(kLog, "audio debug: {} momentary={:.1f} integrated={:.1f}",
                        look_of(bus).name, reading.momentary_lufs, reading.integrated_lufs);
    }
    loudness[index_of(bus)] = reading.momentary_lufs;
    if (bus == BusType::Main) {
      // The louder of the two channels in decibels: a peak of 0.5 gives about -6 dB, 1.0 gives 0
      // dB and 0 gives minus infinity.
      main_peak = std::max(20.0 * std::log10(reading.peak[0]), 20.0 * std::log10(reading.peak[1]));
    }
  }

  std::array<double, 4> volumes{};
  for (auto [bus, chain] : world.query<const AudioBus, const BusChain>()) {
    if (const auto* node = world.get<engine::audio::VolumeNode>(chain.volume)) {
      volumes[index_of(type_of(bus))] = node->volume.linear_gain();
    }
  }
  const size_t active = world.query<engine::Entity, engine::With<CollisionSoundEmitter>>().count();
  const float master = world.resource<GameSettings>().audio_volume;
  // The numbers are matched to the placeholders by position, so text and arguments must change
  // together. The main bus has no volume from a chain; the master volume in the first line serves
  // for it.
  const std::string text = fmt::format(
      "master vol: {:.0f}%\n\nmain:  {:6.1f} LUFS  peak: {:5.1f} dB\n"
      "coll:  {:6.1f} LUFS  vol: {:.4f} (x{:.2f}) [{} active]\n"
      "spat:  {:6.1f} LUFS  vol: {:.2f}\nui:    {:6.1f} LUFS  vol: {:.2f}",
      master * 100.0f, loudness[0], main_peak, loudness[1], volumes[1], kCollisionBusScale, active,
      loudness[2], volumes[2], loudness[3], volumes[3]);
  for (auto [label] : world.query<engine::ui::Text, engine::With<AudioDebugText>>()) {
    label->value = text;
  }
  for (auto [meter, node, color] :
       world.query<const AudioLevelMeter, engine::ui::Node, engine::ui::BackgroundColor>()) {
    const double level = loudness[index_of(meter.bus)];
    node->height = engine::ui::px(bar_height(level));
    color->color = bar_color(meter.bus, level);
  }
}

}  // namespace client::audio
