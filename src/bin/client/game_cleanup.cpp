/*
 * Takes a finished game apart in three functions that run on leaving InGame. cleanup_game_state
 * ends the connection and resets or removes resources; the other two queue the despawn of entities
 * found by their marker components. Since the entities are found by marker and not through the
 * maps in ClientState, clearing those maps first loses nothing. Anything new that a game creates
 * must be covered here or by an exit system of its own, or it carries over into the next game.
 */
#include "src/bin/client/game_cleanup.hpp"

#include "engine/audio/components.hpp"
#include "engine/log/log.hpp"
#include "engine/render/lights.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/audio/debug_ui.hpp"
#include "src/bin/client/audio/footsteps.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/despawn_all.hpp"
#include "src/bin/client/gameplay/ash.hpp"
#include "src/bin/client/gameplay/cigarette_viewmodel.hpp"
#include "src/bin/client/gameplay/physgun_state.hpp"
#include "src/bin/client/gameplay/player.hpp"
#include "src/bin/client/gameplay/player_model.hpp"
#include "src/bin/client/gameplay/smoke.hpp"
#include "src/bin/client/gameplay/toasts.hpp"
#include "src/bin/client/gameplay/toolgun.hpp"
#include "src/bin/client/gameplay/toolgun_info.hpp"
#include "src/bin/client/gameplay/weapon_selector.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/net/server_metrics.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "src/bin/client/rendering/model_preview.hpp"
#include "src/bin/client/systems/asset_manager.hpp"
#include "src/bin/client/systems/debug_boxes.hpp"
#include "src/bin/client/systems/debug_overlay.hpp"
#include "src/bin/client/systems/debug_state.hpp"
#include "src/bin/client/systems/loading_indicator.hpp"
#include "src/bin/client/systems/texture_preview.hpp"
#include "src/bin/client/ui/chat/chat.hpp"
#include "src/bin/client/ui/chat/chat_state.hpp"
#include "src/bin/client/ui/net_graph/net_graph.hpp"
#include "src/bin/client/ui/scoreboard/scoreboard.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu_state.hpp"
#include "src/network/client_resources.hpp"
#include "src/world/markers.hpp"

namespace client {
namespace {

namespace protocol = quarvel::protocol;
constexpr std::string_view kLog = "client";

// Does nothing when there is no client or it is no longer connected, so leaving after the server
// has already closed the connection is fine. Without a transport the client still ends its own
// side.
void disconnect(engine::World& world) {
  auto client = world.get_resource_mut<quarvel::network::NetworkClient>();
  if (!client || !client.read().is_connected()) return;
  engine::log::info(kLog, "Disconnecting from server...");
  // Through the transport the server hears of it at once rather than by a time-out.
  if (auto transport = world.get_resource_mut<quarvel::network::NetworkTransport>())
    transport->disconnect(*client);
  else
    client->disconnect();
}

}  // namespace

// The fields are cleared one by one, because assigning a fresh ClientState would also wipe the
// player name and the last server tick. A per-game field added to ClientState therefore needs its
// own line here.
void reset_for_next_game(ClientState& state) {
  state.local_player_id.reset();
  state.join_request_sent = false;
  state.local_player_spawned = false;
  state.world_geometry_received = false;
  state.player_entities.clear();
  state.player_names.clear();
  state.player_focus.clear();
  state.player_pings.clear();
  state.world_objects.clear();
  state.server_version.reset();
  state.status_text = "Disconnected";
  // Queued for ids of this game: the next game would apply them to unrelated players.
  state.player_animation_states.clear();
  state.pending_ash_flicks.clear();
  state.pending_mounts.clear();
  state.pending_dismounts.clear();
  state.forced_cigarette_actions.clear();
  // Each game warns once of each kind it refuses.
  state.refused_kinds = 0;
}

// ClientState and CursorLocked are taken with resource_mut and must exist; the other resources are
// looked up first and skipped when absent. Some are replaced whole, others only in part, where a
// setting or a history has to outlast the game.
void cleanup_game_state(engine::World& world) {
  engine::log::info(kLog, "Cleaning up game state...");
  disconnect(world);
  reset_for_next_game(*world.resource_mut<ClientState>());
  // The flag and the window's cursor are released together. If the flag alone stayed set,
  // cursor_capture_condition would turn down clicks although the cursor is free.
  world.resource_mut<CursorLocked>()->value = false;
  if (auto window = world.get_resource_mut<engine::window::Window>()) {
    window->cursor_visible = true;
    window->cursor_grab = engine::window::CursorGrabMode::None;
  }
  // A held object left behind would keep physgun_holding_object true, which also blocks the click
  // that captures the cursor, and its entity is about to be despawned.
  if (auto physgun = world.get_resource_mut<gameplay::physgun::PhysgunState>())
    physgun->held_object.reset();
  if (auto menu = world.get_resource_mut<ui::spawnmenu::SpawnMenuState>()) {
    // Gameplay input waits while the spawn menu or the chat is open, so both are closed here;
    // otherwise the next game could begin with its input held back.
    menu->is_open = false;
    menu->context_menu.reset();
  }
  if (auto chat = world.get_resource_mut<ui::chat::ChatState>()) {
    chat->is_open = false;
    chat->messages.clear();
  }
  if (auto graph = world.get_resource_mut<ui::net_graph::NetGraphState>())
    graph->visible = false;  // its histories carry on into the next game
  if (auto debug = world.get_resource_mut<systems::DebugState>()) debug->show_bounding_boxes = false;
  if (auto metrics = world.get_resource_mut<net::ServerMetricsState>()) *metrics = {};
  // The fingerprint goes too: the next game's empty panel would otherwise stay empty while its
  // players happen to fingerprint alike.
  if (auto scoreboard = world.get_resource_mut<ui::scoreboard::ScoreboardState>()) *scoreboard = {};
  if (auto weapons = world.get_resource_mut<gameplay::weapons::WeaponState>())
    *weapons = gameplay::weapons::WeaponState{};
  if (auto undo = world.get_resource_mut<gameplay::weapons::RemoverUndoHistory>())
    undo->entries.clear();  // its length limit stays
  if (auto assets = world.get_resource_mut<systems::ClientAssetManager>())
    systems::clear_asset_manager(*assets);
  if (auto previews = world.get_resource_mut<rendering::model_preview::ModelPreviews>())
    previews->clear();
  // These four are removed, not reset, and are absent until a later set-up inserts them again.
  // Dropping FootstepState also drops the last ground position, so the first stride of the next
  // game is not measured from a place in this one.
  world.commands().remove_resource<gameplay::player_model::PlayerModelAsset>();
  world.commands().remove_resource<engine::render::AmbientLight>();
  world.commands().remove_resource<audio::FootstepSounds>();
  world.commands().remove_resource<audio::FootstepState>();
}

void cleanup_game_entities(engine::World& world) {
  engine::log::info(kLog, "Cleaning up game entities...");
  // The despawn is recursive, so whatever hangs below these entities goes too, including the
  // sounds that play_spatial_sound_attached made children of an object. A sound placed at a point
  // has no such parent and is not covered by this list.
  despawn_all_with<MainCamera, rendering::model_preview::PreviewCamera,
                   rendering::model_preview::PreviewLight, protocol::LocalPlayer,
                   protocol::RemotePlayer, quarvel::world::WorldGeometry, net::ServerWorldObject,
                   engine::audio::SpatialListener, quarvel::world::WorldLight,
                   gameplay::weapons::AshParticle, gameplay::weapons::ExhaleSmokeEffect,
                   gameplay::weapons::CigaretteViewmodel, gameplay::weapons::RemoteSmokeEffect,
                   gameplay::weapons::RemoteAshParticle,
                   gameplay::weapons::RemoteCigaretteViewmodel>(world);
}

void cleanup_game_ui_entities(engine::World& world) {
  engine::log::info(kLog, "Cleaning up game UI entities...");
  // Only the roots are named, as their children go with them. An overlay whose marker is neither
  // here nor handled by another exit system would stay on the screen after the game.
  despawn_all_with<gameplay::physgun::Crosshair, ui::spawnmenu::SpawnMenuRoot,
                   ui::spawnmenu::SpawnItemTooltip, ui::spawnmenu::ContextMenuRoot,
                   gameplay::player::Nametag, systems::LoadingThrobber, systems::DebugInfoText,
                   systems::DebugBoundingBox, systems::DebugTexturePreview,
                   ui::net_graph::NetGraphRoot, audio::AudioDebugRoot, net::ServerMetricsRoot,
                   ui::chat::ChatRoot, ui::scoreboard::ScoreboardRoot,
                   gameplay::weapons::WeaponSelectorRoot, gameplay::weapons::CurrentWeaponDisplay,
                   gameplay::weapons::ToolgunInfoDisplay, gameplay::weapons::ToastNotification>(
      world);
  // Marks the end of these three functions only: add_game_systems registers further clean-ups on
  // the same exit.
  engine::log::info(kLog, "Game cleanup complete");
}

}  // namespace client
