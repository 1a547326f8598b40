/*
 * Loads the three button samples once the startup download is over and plays them when the
 * buttons' Interaction changes. setup_ui_sounds_deferred inserts the samples and the hover state
 * together; until then the play systems return at once, so they may run from the first frame.
 * Presses rely on change detection, while hovering is compared with the list kept in UiSoundState.
 */
#include "src/bin/client/audio/ui_sounds.hpp"

#include <algorithm>

#include "engine/assets/asset_server.hpp"
#include "engine/ecs/world.hpp"
#include "engine/log/log.hpp"
#include "engine/ui/interaction.hpp"
#include "src/bin/client/audio/buses.hpp"
#include "src/bin/client/audio/ui_sound_markers.hpp"
#include "src/bin/client/systems/startup_assets.hpp"

namespace client::audio {

namespace {

constexpr std::string_view kLog = "client::audio::ui_sounds";
constexpr float kClickVolume = 0.35f;
constexpr float kReturnVolume = 0.3f;
constexpr float kHoverVolume = 0.3f;

using engine::ui::Interaction;
using engine::ui::InteractionState;

// Once, at `volume`, on the main output.
void play(engine::Commands& commands, const engine::audio::SampleHandle& sample, float volume) {
  commands.spawn(engine::audio::SamplePlayer{sample}, game_volume(volume));
}

// Changed lets a button through when its Interaction was written since this system last ran, so a
// button held down sounds once. Click and return are separate calls with separate markers: a
// button carrying both would play both samples.
template <class Marker>
void play_on_press(engine::World& world, engine::audio::SampleHandle UiSounds::*sample,
                   float volume) {
  const UiSounds* sounds = world.get_resource<UiSounds>();
  if (!sounds) return;
  for (auto [interaction] :
       world.query<const Interaction, engine::With<Marker>, engine::Changed<Interaction>>()) {
    if (interaction.state == InteractionState::Pressed) {
      play(world.commands(), sounds->*sample, volume);
    }
  }
}

}  // namespace

void setup_ui_sounds_deferred(engine::World& world) {
  const auto* startup = world.get_resource<systems::StartupAssetState>();
  // Either resource being present means the set-up is done, which makes it harmless to call this
  // every frame.
  if (!startup || world.contains_resource<UiSounds>() ||
      world.contains_resource<UiSoundsInitialized>()) {
    return;
  }
  // Set at the end of the download, whether it succeeded or not.
  if (!startup->shared_status->snapshot().finished) return;
  engine::log::info(kLog, "Setting up UI sounds system (startup assets abgeschlossen)");
  engine::log::info(kLog, "Loading UI sound assets...");
  const auto& server = world.resource<engine::assets::AssetServer>();
  UiSounds sounds;
  // The indices below depend on the order in ui_sound_paths; reordering that list would swap the
  // sounds without any error.
  const std::vector<std::string> paths = ui_sound_paths();
  sounds.click_sound = server.load<engine::audio::AudioSample>(paths[0]);
  sounds.hover_sound = server.load<engine::audio::AudioSample>(paths[1]);
  sounds.return_sound = server.load<engine::audio::AudioSample>(paths[2]);
  world.insert_resource(std::move(sounds));
  world.insert_resource(UiSoundState{});
  world.insert_resource(UiSoundsInitialized{});
}

std::vector<std::string> ui_sound_paths() {
  return {"cache://sound/ui/ui_click.ogg", "cache://sound/ui/ui_hover.ogg",
          "cache://sound/ui/ui_return.ogg"};
}

void play_ui_click_sounds(engine::World& world) {
  play_on_press<UiClickSound>(world, &UiSounds::click_sound, kClickVolume);
}

void play_ui_return_sounds(engine::World& world) {
  play_on_press<UiReturnSound>(world, &UiSounds::return_sound, kReturnVolume);
}

void play_ui_hover_sounds(engine::World& world) {
  const UiSounds* sounds = world.get_resource<UiSounds>();
  auto state = world.get_resource_mut<UiSoundState>();
  if (!sounds || !state) return;
  std::vector<engine::Entity> hovered;
  const std::vector<engine::Entity>& before = state.read().hovered_entities;
  for (auto [entity, interaction] :
       world.query<engine::Entity, const Interaction, engine::With<UiHoverSound>>()) {
    if (interaction.state != InteractionState::Hovered) continue;
    hovered.push_back(entity);
    // If A was hovered in the last frame and A and B are now, only B sounds. A button that goes
    // from Hovered to Pressed drops out of the list, so it sounds again when it returns to
    // Hovered.
    if (std::find(before.begin(), before.end(), entity) == before.end()) {
      play(world.commands(), sounds->hover_sound, kHoverVolume);
    }
  }
  // `before` refers into the resource, so the list is replaced only after the loop has finished
  // comparing with it.
  if (hovered != before) state->hovered_entities = std::move(hovered);
}

}  // namespace client::audio
