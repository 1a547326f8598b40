// The dispatcher's arms that keep the picture of the other players: names, joins and leaves,
// the snapshot's players and objects, chat lines, focus flags, pings and cigarette state.

#include "engine/log/log.hpp"
#include "src/bin/client/gameplay/player.hpp"
#include "src/bin/client/net/dispatch_arms.hpp"
#include "src/bin/client/ui/player_names.hpp"
#include "src/protocol/debug_format.hpp"

namespace client::net::arms {
namespace {

namespace protocol = quarvel::protocol;
using engine::ui::Color;
using protocol::PlayerId;

Color join_leave_color() {
  return Color::srgb(1.0f, 1.0f, 0.0f);
}
Color script_chat_color() {
  return Color::srgb(0.8f, 0.9f, 1.0f);
}

bool is_local(const ClientState& state, PlayerId id) {
  return state.local_player_id == id;
}

// The local player is spawned once per game, and only once the world is there to stand on.
void spawn_local_player_once(DispatchContext& context, PlayerId id,
                             std::optional<protocol::Vec3> position) {
  ClientState& state = context.state;
  if (state.local_player_spawned || !state.world_geometry_received) return;
  gameplay::player::spawn_local_player(context.commands, id, context.main_camera,
                                       context.player_model, position);
  state.local_player_spawned = true;
}

}  // namespace

void arm(DispatchContext& context, M::PlayerJoined& joined) {
  ClientState& state = context.state;
  engine::log::info(kLog, "Player {} ({}) joined", joined.name, joined.id.value);
  state.player_names[joined.id] = joined.name;
  ui::chat::add_system_chat_message(
      context.chat, ui::player_display_name(joined.name, joined.id) + " joined the game",
      join_leave_color());
  if (is_local(state, joined.id)) {
    spawn_local_player_once(context, joined.id, std::nullopt);
  } else if (!state.player_entities.contains(joined.id)) {
    gameplay::player::spawn_remote_player(context.commands, state, joined.id, joined.name,
                                          context.player_model);
  }
}

void arm(DispatchContext& context, M::PlayerLeft& left) {
  ClientState& state = context.state;
  const PlayerId id = left.player_id;
  const std::string name = ui::player_display_name(state, id);
  state.player_names.erase(id);
  engine::log::info(kLog, "{} left", name);
  ui::chat::add_system_chat_message(context.chat, name + " left the game", join_leave_color());
  if (auto entity = state.player_entities.extract(id))
    context.commands.entity(entity.mapped()).despawn_recursive();
  state.player_animation_states.erase(id);
  state.pending_ash_flicks.erase(id);
  // The scoreboard lists players by these maps too; a player who left is gone from it.
  state.player_focus.erase(id);
  state.player_pings.erase(id);
}

void arm(DispatchContext& context, M::StateSnapshot& snapshot) {
  ClientState& state = context.state;
  engine::log::info(kLog, "Received state snapshot with {} players and {} world objects at tick {}",
                    snapshot.players.size(), snapshot.world_objects.size(), snapshot.tick);
  state.server_tick = snapshot.tick;
  for (const protocol::PlayerState& player : snapshot.players) {
    if (is_local(state, player.id)) {
      spawn_local_player_once(context, player.id, player.position);
      continue;
    }
    if (state.player_entities.contains(player.id)) continue;
    auto name = state.player_names.find(player.id);
    if (name == state.player_names.end()) continue;
    gameplay::player::spawn_remote_player(context.commands, state, player.id, name->second,
                                          context.player_model);
  }
  for (const protocol::WorldObjectState& object : snapshot.world_objects) {
    if (!state.world_objects.contains(object.id))
      spawn_world_object(context.commands, state, context.objects, object);
  }
}

void arm(DispatchContext& context, M::ChatBroadcast& chat) {
  std::string name = ui::player_display_name(context.state, chat.player_id);
  engine::log::info(kLog, "[Chat] {}: {}", name, chat.text);
  ui::chat::add_chat_message(context.chat, std::move(name), std::move(chat.text), Color::white());
}

void arm(DispatchContext& context, M::ScriptChat& chat) {
  // The server picks who receives a line by whom it sends it to: a line that arrives is shown,
  // whatever player it names.
  engine::log::info(kLog, "[Script Chat] {}", chat.message);
  ui::chat::add_system_chat_message(context.chat, std::move(chat.message), script_chat_color());
}

void arm(DispatchContext& context, M::PlayerFlag& flag) {
  context.state.player_focus[flag.player_id] = flag.focused;
}

void arm(DispatchContext& context, M::PlayerValues& values) {
  for (const auto& [id, ping] : values.pings) context.state.player_pings[id] = ping;
}

void arm(DispatchContext& context, M::PlayerActionBroadcast& broadcast) {
  ClientState& state = context.state;
  const PlayerId id = broadcast.player_id;
  if (is_local(state, id)) {
    state.forced_cigarette_actions.push_back(broadcast.action);
    engine::log::info(kLog, "Received server-forced action for local player: Some({})",
                      broadcast.action);
    return;
  }
  if (!state.player_entities.contains(id)) return;
  auto& states = state.player_animation_states;
  auto found = states.find(id);
  std::visit(
      [&](const auto& action) {
        using Action = std::decay_t<decltype(action)>;
        if constexpr (std::is_same_v<Action, protocol::CigaretteAction::StartToking>) {
          if (found != states.end()) {
            found->second.toking = true;
            found->second.exhaling = false;
          } else {
            states[id] = protocol::PlayerAnimationState{true, false, 0.0f};
          }
          engine::log::info(kLog, "Remote player {} started toking", id.value);
        } else if constexpr (std::is_same_v<Action, protocol::CigaretteAction::StartExhaling>) {
          states[id] = protocol::PlayerAnimationState{false, true, action.toke_duration};
          engine::log::info(kLog, "Remote player {} started exhaling (toke: {}s)", id.value,
                            action.toke_duration);
        } else if constexpr (std::is_same_v<Action, protocol::CigaretteAction::StopExhaling>) {
          if (found != states.end()) {
            found->second.exhaling = false;
            found->second.toke_duration = 0.0f;
          }
          engine::log::info(kLog, "Remote player {} stopped exhaling", id.value);
        } else {
          state.pending_ash_flicks.insert(id);
          engine::log::info(kLog, "abasch packet von {}", id.value);
        }
      },
      broadcast.action.value);
}

void arm(DispatchContext& context, M::PlayerAnimationStateSync& sync) {
  ClientState& state = context.state;
  if (!state.player_entities.contains(sync.player_id)) return;
  state.player_animation_states[sync.player_id] = sync.state;
  engine::log::info(kLog, "Synced animation state for player {}: toking={}, exhaling={}",
                    sync.player_id.value, sync.state.toking, sync.state.exhaling);
}

}  // namespace client::net::arms
