/*
 * Creates the game's resources and registers its systems with the app. Set-up hangs on entering
 * InGame, clean-up on leaving it, and the work in between is spread over the frame schedules and
 * the fixed step, with the larger groups moved into the add_ helpers that add_game_systems calls.
 * Outside the enter and exit schedules, three systems run in every state: the message receiver,
 * the stopping of effects and the note of the cursor at the frame's start. The rest wait for
 * InGame, many with an input condition on top.
 */
#include "src/bin/client/game_schedule.hpp"

#include "engine/assets/asset_plugin.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/window/input_conditions.hpp"
#include "src/bin/client/app_state.hpp"
#include "src/bin/client/audio/collision_sounds.hpp"
#include "src/bin/client/audio/footsteps.hpp"
#include "src/bin/client/audio/ui_sounds.hpp"
#include "src/bin/client/camera_exposure.hpp"
#include "src/bin/client/conditions.hpp"
#include "src/bin/client/game_cleanup.hpp"
#include "src/bin/client/game_setup.hpp"
#include "src/bin/client/gameplay/ash.hpp"
#include "src/bin/client/gameplay/camera_tool.hpp"
#include "src/bin/client/gameplay/cigarette.hpp"
#include "src/bin/client/gameplay/cigarette_state.hpp"
#include "src/bin/client/gameplay/cigarette_viewmodel.hpp"
#include "src/bin/client/gameplay/input.hpp"
#include "src/bin/client/gameplay/mounting.hpp"
#include "src/bin/client/gameplay/physgun.hpp"
#include "src/bin/client/gameplay/physgun_beam.hpp"
#include "src/bin/client/gameplay/physgun_state.hpp"
#include "src/bin/client/gameplay/player_model.hpp"
#include "src/bin/client/gameplay/player_views.hpp"
#include "src/bin/client/gameplay/smoke.hpp"
#include "src/bin/client/gameplay/toasts.hpp"
#include "src/bin/client/gameplay/toolgun.hpp"
#include "src/bin/client/gameplay/toolgun_info.hpp"
#include "src/bin/client/gameplay/weapon_input.hpp"
#include "src/bin/client/gameplay/weapon_selector.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/net/client.hpp"
#include "src/bin/client/net/router_model.hpp"
#include "src/bin/client/net/scene_lights.hpp"
#include "src/bin/client/net/server_metrics.hpp"
#include "src/bin/client/net/server_sounds.hpp"
#include "src/bin/client/net/state_senders.hpp"
#include "src/bin/client/rendering/fallback_texture.hpp"
#include "src/bin/client/rendering/model_preview.hpp"
#include "src/bin/client/rendering/skybox.hpp"
#include "src/bin/client/systems/debug_boxes.hpp"
#include "src/bin/client/systems/debug_gizmos.hpp"
#include "src/bin/client/systems/debug_overlay.hpp"
#include "src/bin/client/systems/debug_state.hpp"
#include "src/bin/client/systems/debug_text_placement.hpp"
#include "src/bin/client/systems/looking_at.hpp"
#include "src/bin/client/systems/texture_preview.hpp"
#include "src/bin/client/ui/chat/chat.hpp"
#include "src/bin/client/ui/chat/chat_state.hpp"
#include "src/bin/client/ui/hud/disconnect_screen.hpp"
#include "src/bin/client/ui/hud/hud.hpp"
#include "src/bin/client/ui/hud/pause_menu.hpp"
#include "src/bin/client/ui/hud/pause_settings_panel.hpp"
#include "src/bin/client/ui/net_graph/net_graph.hpp"
#include "src/bin/client/ui/scoreboard/scoreboard.hpp"
#include "src/bin/client/ui/spawnmenu/catalogue.hpp"
#include "src/bin/client/ui/spawnmenu/item_grid.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu_state.hpp"
#include "src/bin/client/ui/spawnmenu/spawning.hpp"
#include "src/bin/client/ui/spawnmenu/tool_tab.hpp"

namespace client {

// These resources are created while the app is built, not on entering the game, so they outlive a
// single game. Whatever they hold of one game has to be reset on exit, as cleanup_game_state does
// for the weapon, chat, spawn menu and scoreboard states, among others.
void insert_game_resources(engine::App& app) {
  engine::assets::init_asset<engine::render::Mesh>(app);
  engine::assets::init_asset<engine::render::StandardMaterial>(app);
  app.init_resource<gameplay::physgun::PhysgunState>();
  app.init_resource<gameplay::weapons::WeaponState>();
  app.init_resource<gameplay::weapons::CameraToolState>();
  app.init_resource<gameplay::weapons::RemoverUndoHistory>();
  app.init_resource<gameplay::weapons::CursorLockedAtFrameStart>();
  app.init_resource<gameplay::weapons::LeftPressForWeapons>();
  app.init_resource<gameplay::weapons::CigaretteState>();
  app.init_resource<gameplay::weapons::SmokeEffectAssets>();
  app.init_resource<gameplay::weapons::RemoteCigaretteState>();
  app.init_resource<net::WindowFocusState>();
  app.init_resource<ui::chat::ChatState>();
  app.init_resource<ui::spawnmenu::SpawnMenuState>();
  app.init_resource<ui::spawnmenu::SpawnCatalogue>();
  app.init_resource<ui::spawnmenu::SpawnItemsGridState>();
  app.init_resource<rendering::model_preview::ModelPreviews>();
  app.init_resource<ui::scoreboard::ScoreboardState>();
  app.init_resource<ui::scoreboard::ScoreboardIconCache>();
  app.init_resource<ui::net_graph::NetGraphState>();
  app.init_resource<ui::hud::PauseMenuSettingsNeedsRefresh>();
  app.init_resource<systems::DebugState>();
  app.init_resource<systems::LookingAtInfo>();
  app.init_resource<net::ServerMetricsState>();
}

namespace {

// The controls first (a press is seen by the refresh of the same frame), then what the menu
// shows. The button sounds of the game are heard here too.
void add_pause_menu_systems(engine::App& app) {
  using namespace ui::hud;
  // audio_schedule.cpp registers the button sounds for MainMenu and Connecting only, so this is
  // their one instance in the game. Adding InGame to the list there would play each click twice,
  // since every instance detects changes for itself.
  app.add_systems(
      engine::Update,
      engine::chain(
          {engine::systems<
               update_pause_menu_main_buttons, update_pause_menu_settings_fov_vsync,
               update_pause_menu_settings_audio_render, update_pause_menu_settings_collision,
               update_pause_menu_settings_graphics, update_pause_menu_discord_rpc_setting,
               update_pause_menu_settings_actions, audio::play_ui_click_sounds,
               audio::play_ui_hover_sounds, audio::play_ui_return_sounds>(),
           engine::systems<update_pause_menu_visibility, refresh_pause_menu_settings>()})
          .run_if(engine::in_state(AppState::InGame)));
}

// The local player's input and senders, and the players' models and name labels.
void add_player_systems(engine::App& app) {
  using namespace gameplay;
  const auto in_game = engine::in_state(AppState::InGame);
  // Both conditions must hold. The click test sits in the schedule and not in the handler, so a
  // change to who may capture the cursor belongs in cursor_capture_condition.
  app.add_systems(
      engine::Update,
      engine::system<input::capture_cursor>().run_if(cursor_capture_condition()).run_if(in_game));
  // The chat systems are registered earlier in add_game_systems, and an Escape that closes the
  // chat is consumed there. The same press therefore does not also release the cursor here.
  app.add_systems(engine::Update,
                  engine::system<input::release_cursor>()
                      .run_if(engine::input::input_just_pressed(engine::input::KeyCode::Escape))
                      .run_if(in_game));
  // No input condition here: the models and name labels keep up with the players while the chat or
  // the spawn menu is open.
  app.add_systems(
      engine::Update,
      engine::systems<player::sync_player_model_rotation, player::sync_remote_player_model_rotation,
                      player::update_nametags, player::cleanup_orphaned_nametags>()
          .run_if(in_game));
  // Only the chat holds mouse look back at this level. gameplay_input_condition would also stop it
  // for the spawn menu, so the two conditions are not interchangeable.
  app.add_systems(engine::Update, engine::system<input::handle_mouse_look>()
                                      .run_if(!engine::condition<ui::chat::chat_is_open>())
                                      .run_if(in_game));
  // This handler comes ahead of the physics gun's because add_player_systems is called before
  // add_weapon_systems. Swapping those calls would let the gun react first to an E pressed while
  // it holds an object.
  app.add_systems(engine::Update,
                  engine::group({engine::system<input::handle_interact_input>().run_if(
                                    gameplay_input_condition())})
                      .run_if(in_game));
  // In the fixed step, how often the senders run depends on the simulation rate and not on the
  // frame rate, so a faster display does not mean more traffic to the server.
  app.add_systems(
      engine::FixedUpdate,
      engine::systems<net::send_player_position, net::send_focus_state>().run_if(in_game));
}

// The weapons: the selector first (a click that confirms a weapon is its own), then the physics
// gun's and the tool gun's input, after interaction (E while holding only lets go); the HUD texts
// and toasts; the physics gun's target in the fixed step.
void add_weapon_systems(engine::App& app) {
  using namespace gameplay;
  const auto in_game = engine::in_state(AppState::InGame);
  // PreUpdate comes before Update, so what is noted here predates anything capture_cursor does in
  // the same frame. That lets the weapons tell the click that captures the cursor from one made
  // with the cursor already captured.
  app.add_systems(engine::PreUpdate, engine::system<weapons::note_cursor_at_frame_start>());
  // These two run even while the chat or the spawn menu is open, since no input condition is
  // attached. They are registered ahead of the gun and the tools, so the selector can claim a
  // click before those act on it.
  app.add_systems(engine::Update,
                  engine::systems<weapons::handle_weapon_input, weapons::note_left_press_for_weapons>()
                      .run_if(in_game));
  // The condition includes that the physics gun is equipped, so all three stop as soon as another
  // weapon is taken, even in the middle of holding an object. Anything that must still happen
  // after such a switch cannot live in this group.
  app.add_systems(engine::Update,
                  engine::systems<physgun::handle_physgun_input, physgun::handle_physgun_rotation,
                                  physgun::handle_physgun_scroll>()
                      .run_if(physgun_input_condition())
                      .run_if(in_game));
  // Every frame, so that the beam also goes when another weapon is taken while holding.
  app.add_systems(engine::Update, engine::system<physgun::update_physgun_beam>().run_if(in_game));
  // Unlike the physics gun's condition, this one does not test what is equipped: both handlers run
  // with any weapon in hand, as long as neither the chat nor the spawn menu is open.
  app.add_systems(engine::Update,
                  engine::systems<weapons::handle_toolgun_input, weapons::handle_camera_input>()
                      .run_if(gameplay_input_condition())
                      .run_if(in_game));
  // These depend on the state of the game alone, not on whether input is allowed. Toasts go on
  // being updated while the chat is open, and a weapon switch is noticed even at a moment when the
  // input handlers wait.
  app.add_systems(
      engine::Update,
      engine::systems<weapons::update_weapon_selector_visibility,
                      weapons::update_weapon_selector_items, weapons::update_current_weapon_display,
                      weapons::update_toolgun_info_display, physgun::update_crosshair_visibility,
                      weapons::update_toast_notifications,
                      weapons::restore_camera_on_weapon_switch>()
          .run_if(in_game));
  // Not tied to physgun_input_condition, so opening the chat while holding an object does not stop
  // this system.
  app.add_systems(engine::FixedUpdate,
                  engine::system<physgun::send_physgun_updates>().run_if(in_game));
}

// The spawn menu: opening, closing and what it shows every frame, then the rest only while it is
// open, so the frame that opens it fills it.
// Its previews are drawn whether it is open or not, so they are ready when it opens; a finished
// preview makes room for the next in the same frame.
void add_spawn_menu_systems(engine::App& app) {
  using namespace ui::spawnmenu;
  namespace preview = rendering::model_preview;
  const auto in_game = engine::in_state(AppState::InGame);
  // cleanup_game_entities despawns the preview camera and its light on leaving, so this set-up has
  // to run on every entry and not just once at startup.
  app.add_systems(engine::on_enter(AppState::InGame),
                  engine::system<preview::setup_preview_camera>());
  // finalize_preview_render stands before start_preview_render so that the place it frees is
  // filled at once; the other way round, each following preview would begin a frame later.
  app.add_systems(
      engine::Update,
      engine::systems<preview::queue_model_previews, preview::finalize_preview_render,
                      preview::start_preview_render, preview::propagate_preview_render_layers>()
          .run_if(in_game));
  // The first group has to run while the menu is closed, because it is what opens it.
  // cleanup_context_menu_on_close belongs there too: in the second group it would stop running at
  // the very moment the menu closes, before it could tidy up.
  app.add_systems(
      engine::Update,
      engine::group(
          {engine::systems<handle_spawn_menu_input, update_spawn_menu_visibility,
                           cleanup_context_menu_on_close>(),
           engine::systems<populate_initial_spawn_items, handle_category_tabs,
                           handle_spawn_item_buttons, update_spawn_items_grid, update_context_menu,
                           handle_context_menu_options, close_context_menu_on_click,
                           update_spawn_item_icons, update_spawn_item_tooltip,
                           handle_tool_item_buttons, handle_poster_url_input>()
               .run_if(engine::condition<spawn_menu_open>())})
          .run_if(in_game));
}

// The cigarette: its input, viewmodels, ash and smoke, in no order among them; its sender in
// the fixed step.
void add_cigarette_systems(engine::App& app) {
  using namespace gameplay::weapons;
  const auto in_game = engine::in_state(AppState::InGame);
  // The input condition covers handle_cigarette_input alone. Smoke, ash, viewmodels, forced
  // actions and the effects of remote players carry on while the local player types or browses the
  // spawn menu.
  app.add_systems(
      engine::Update,
      engine::group(
          {engine::system<handle_cigarette_input>().run_if(gameplay_input_condition()),
           engine::systems<setup_smoke_effect, spawn_cigarette_viewmodel,
                           despawn_cigarette_viewmodel, process_forced_cigarette_actions,
                           update_cigarette_viewmodel_position, update_exhale_smoke,
                           update_ash_particles, sync_remote_player_toking,
                           update_remote_player_cigarette_viewmodel, update_remote_player_smoke,
                           update_remote_player_ash, update_remote_ash_particles>()})
          .run_if(in_game));
  // The sender is not held back by the chat or the spawn menu, so an action begun before one of
  // them opened can still go out.
  app.add_systems(engine::FixedUpdate, engine::system<send_cigarette_actions>().run_if(in_game));
}

}  // namespace

// The order of the statements in this function counts: the chat precedes the Escape handler in
// add_player_systems, interaction precedes the weapons, and mounting follows the message receiver.
// Moving a block can change which system gets a key or a message first.
void add_game_systems(engine::App& app) {
  const auto in_game = engine::in_state(AppState::InGame);
  // Chained: each later set-up sees what the earlier ones spawned.
  app.add_systems(
      engine::on_enter(AppState::InGame),
      engine::chain<setup_game, ui::hud::setup_ui, ui::hud::spawn_disconnect_screen,
                    gameplay::player_model::setup_player_model, net::install_router_model,
                    ui::hud::apply_initial_settings, audio::setup_collision_sounds,
                    audio::setup_footsteps, systems::init_physics_debug_gizmos>());
  // The counterpart of the set-up chain above: a step added there that spawns entities or keeps
  // per-game data needs something here to undo it. The audio overlay's reset hangs on the same
  // exit but is registered in audio_schedule.cpp.
  app.add_systems(
      engine::on_exit(AppState::InGame),
      engine::systems<rendering::cleanup_skybox, cleanup_game_state, cleanup_game_entities,
                      cleanup_game_ui_entities, ui::hud::cleanup_game_ui,
                      net::cleanup_server_sounds, gameplay::weapons::cleanup_cigarette_state,
                      gameplay::weapons::cleanup_smoke_effects,
                      gameplay::weapons::cleanup_remote_cigarette_effects>());
  app.add_systems(
      engine::Update,
      engine::systems<net::handle_connection, ui::hud::update_ui, ui::hud::update_version_text>()
          .run_if(in_game));
  // update_auto_exposure_on_settings_change polls: it compares in every frame and writes only on a
  // difference, so a changed exposure mode takes effect during play without an event.
  app.add_systems(
      engine::Update,
      engine::systems<net::configure_scene_lights, net::update_lights_on_settings_change,
                      net::update_shadow_distance_culling, update_auto_exposure_on_settings_change,
                      net::update_distance_culling, net::update_world_texture_anisotropy,
                      rendering::replace_failed_textures, rendering::load_hdri,
                      rendering::apply_skybox>()
          .run_if(in_game));
  // The screen and its way back to the menu belong to InGame, so the game's entities and records
  // are still there behind it. They are cleaned up only when the state is left.
  app.add_systems(engine::Update, engine::systems<ui::hud::update_disconnect_screen_visibility,
                                                  ui::hud::handle_disconnect_back_to_menu>()
                                      .run_if(in_game));
  // The chat before anything that reads Escape: closing the chat consumes the key. New lines
  // are stamped before they are shown, so a line never shows aged from the clock's start.
  app.add_systems(
      engine::Update,
      engine::systems<ui::chat::handle_chat_toggle, ui::chat::sync_chat_input_focus,
                      ui::chat::handle_chat_input, ui::chat::update_chat_input_visibility,
                      ui::chat::update_chat_input_text, ui::chat::receive_chat_messages,
                      ui::chat::update_chat_messages, ui::scoreboard::handle_scoreboard_input,
                      ui::scoreboard::update_scoreboard_visibility,
                      ui::scoreboard::update_scoreboard_content,
                      ui::scoreboard::load_scoreboard_icons>()
          .run_if(in_game));
  // The key is handled before visibility, data and bars, so a toggle shows in the frame it was
  // pressed. On exit cleanup_game_state hides the graph but leaves its histories, and the next
  // game adds to them.
  app.add_systems(
      engine::Update,
      engine::systems<ui::net_graph::handle_net_graph_input,
                      ui::net_graph::update_net_graph_visibility,
                      ui::net_graph::update_net_graph_data, ui::net_graph::update_net_graph_bars>()
          .run_if(in_game));
  // The switches first, then what they show: the ray, the preview and the text of one frame
  // agree.
  app.add_systems(
      engine::Update,
      engine::systems<systems::handle_debug_input, systems::update_physics_debug_gizmos,
                      systems::update_bounding_box_visuals, systems::update_debug_box_positions,
                      systems::cleanup_orphaned_debug_boxes, systems::update_looking_at_info,
                      systems::update_texture_preview, systems::fit_texture_preview,
                      systems::update_debug_info_text, systems::place_debug_info_text>()
          .run_if(in_game));
  // The same order of input, visibility and content as the net graph. Its state is replaced whole
  // on exit, so no figures of the previous server carry over.
  app.add_systems(
      engine::Update,
      engine::systems<net::handle_server_metrics_input, net::update_server_metrics_visibility,
                      net::update_server_metrics_text, net::update_server_metrics_bars>()
          .run_if(in_game));
  add_spawn_menu_systems(app);
  add_pause_menu_systems(app);
  add_player_systems(app);
  add_weapon_systems(app);

  add_cigarette_systems(app);
  // Every state: messages that arrive while connecting are handled too, and so are stops.
  app.add_systems(engine::Update, engine::system<net::receive_server_messages>());
  // Registered after the receiver so that a stop arriving in this frame's messages need not wait
  // for the next frame.
  app.add_systems(engine::Update, engine::system<net::stop_running_effects>());
  // After the receive loop: a seat overrides the deltas of its seated player in the same frame.
  app.add_systems(engine::Update, engine::systems<gameplay::mounting::process_mount_requests,
                                                  gameplay::mounting::update_mounted_positions>()
                                      .run_if(in_game));
  // Registered after the transform propagation, which runs first in this schedule.
  app.add_systems(engine::PostUpdate,
                  engine::system<gameplay::mounting::sync_mounted_camera>().run_if(in_game));
}

}  // namespace client
