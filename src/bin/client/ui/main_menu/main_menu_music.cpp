/*
 * Starts the looping menu track once per `MainMenuMusicPending` request. It is meant to be called
 * repeatedly: while the startup download runs it returns with the request still pending, and a
 * later call tries again.
 */
#include "src/bin/client/ui/main_menu/main_menu_music.hpp"

#include "engine/assets/asset_server.hpp"
#include "engine/audio/components.hpp"
#include "engine/ecs/world.hpp"
#include "engine/log/log.hpp"
#include "src/bin/client/audio/buses.hpp"
#include "src/bin/client/systems/startup_assets.hpp"

namespace client::ui::main_menu {

namespace {

constexpr std::string_view kLog = "client::ui::main_menu";
constexpr float kMusicVolume = 0.025f;

}  // namespace

void spawn_main_menu_music(engine::World& world) {
  auto pending = world.get_resource_mut<MainMenuMusicPending>();
  if (!pending || !pending.read().pending) return;
  if (world.query<engine::Entity, engine::With<MainMenuMusic>>().count() > 0) return;
  // The track comes with the startup pack: wait for the download when there is one.
  if (const auto* startup = world.get_resource<systems::StartupAssetState>()) {
    // Only completion is awaited, not success; whether the track can be used is decided by its
    // load state below.
    if (!startup->shared_status->snapshot().finished) return;
  }
  const auto& server = world.resource<engine::assets::AssetServer>();
  auto track = server.load<engine::audio::AudioSample>(kMainMenuTrack);
  // Any state but `Failed`, loading included, spawns the player.
  if (server.load_state(track) == engine::assets::LoadState::Failed) {
    engine::log::info(kLog, "Main menu music not available, skipping");
  } else {
    engine::log::info(kLog, "Spawning main menu music");
    world.commands().spawn(
        MainMenuMusic{},
        engine::audio::SamplePlayer{std::move(track), engine::audio::PlaybackMode::Loop},
        audio::game_volume(kMusicVolume));
  }
  // Cleared after a failure too, so a missing track is logged once and not retried on every call.
  pending->pending = false;
}

}  // namespace client::ui::main_menu
