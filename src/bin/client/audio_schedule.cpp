/*
 * Ties the client's audio systems to the application states: menu music and the loading of button
 * samples to the main menu, collision sounds, footsteps and the debug overlay to the game. The
 * samples and state that the collision and footstep systems work on are prepared by the set-up
 * chain in game_schedule.cpp, which runs on entering the game.
 */
#include "src/bin/client/audio_schedule.hpp"

#include "src/bin/client/app_state.hpp"
#include "src/bin/client/audio/collision_sounds.hpp"
#include "src/bin/client/audio/debug_ui.hpp"
#include "src/bin/client/audio/footsteps.hpp"
#include "src/bin/client/audio/ui_sounds.hpp"
#include "src/bin/client/ui/main_menu/main_menu_music.hpp"

namespace client {

void add_audio_systems(engine::App& app) {
  using namespace audio;
  app.init_resource<AudioDebugState>();
  app.add_systems(
      engine::Update,
      engine::systems<ui::main_menu::spawn_main_menu_music, setup_ui_sounds_deferred>().run_if(
          engine::in_state(AppState::MainMenu)));
  // One instance of the button sounds per state, each with its own memory of what it heard;
  // the game's instance runs with the pause menu's controls (game_schedule.cpp).
  for (AppState state : {AppState::MainMenu, AppState::Connecting}) {
    // The samples are set up only in MainMenu. If the player connects before that has happened,
    // these systems run in Connecting but stay silent, because they return while UiSounds does not
    // exist.
    app.add_systems(
        engine::Update,
        engine::systems<play_ui_click_sounds, play_ui_hover_sounds, play_ui_return_sounds>().run_if(
            engine::in_state(state)));
  }
  app.add_systems(engine::Update,
                  engine::systems<update_collision_system_state, play_collision_sounds,
                                  enable_collision_events_for_objects,
                                  disable_collision_events_for_objects, play_footsteps>()
                      .run_if(engine::in_state(AppState::InGame)));
  app.add_systems(engine::on_exit(AppState::InGame), engine::system<cleanup_audio_debug_state>());
  app.add_systems(engine::Update,
                  engine::systems<handle_audio_debug_input, update_audio_debug_visibility,
                                  update_audio_debug_display, setup_main_bus_monitor,
                                  map_loudness_nodes_to_buses>()
                      .run_if(engine::in_state(AppState::InGame)));
}

}  // namespace client
