// The dispatcher's arms that keep the picture of the other players: names, joins and leaves,
// the snapshot's players and objects, chat lines, focus flags, pings and cigarette state.

#include "engine/log/log.hpp"
#include "engine/log/rate_limit.hpp"
#include "engine/text/single_line.hpp"
#include "engine/text/utf8.hpp"
#include "src/bin/client/gameplay/player.hpp"
#include "src/bin/client/net/dispatch_arms.hpp"
#include "src/bin/client/net/limits.hpp"
#include "src/bin/client/net/refusals.hpp"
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

// Whether `map` (names, focus flags or pings by player id) may hold an entry for `id`.
template <class Map>
bool room_for_player_record(ClientState& state, const Map& map, PlayerId id) {
  // An id already in the map passes without a count, so a known player can still be updated when
  // the map is full. Only a new id needs room, and room_for gives the warning when there is none.
  return map.contains(id) || room_for(state, Counted::PlayerRecords, map.size(), kMaxPlayers);
}

void spawn_remote_player_within_limit(DispatchContext& context, PlayerId id,
                                      std::string_view name) {
  ClientState& state = context.state;
  // The local player counts too.
  if (!room_for(state, Counted::Players, state.player_entities.size() + 1, kMaxPlayers)) return;
  gameplay::player::spawn_remote_player(context.commands, state, id, name, context.player_model);
  // A null budget means that nobody is pacing the work, so the spawn is not charged.
  if (context.budget) context.budget->spend_spawn();
}

// The local player is spawned once per game, and only once the world is there to stand on. A
// position outside any world is not taken: the player starts at the spawn point.
void spawn_local_player_once(DispatchContext& context, PlayerId id,
                             std::optional<protocol::Vec3> position) {
  ClientState& state = context.state;
  // Both a join and a snapshot lead here, and the flag makes repeats do nothing. A call that comes
  // before the world geometry leaves the flag unset, so a later message can still spawn the
  // player.
  if (state.local_player_spawned || !state.world_geometry_received) return;
  if (position && !usable_position(*position)) {
    engine::log::limited::warn(kLog,
                               "The local player's position {} lies outside any world; it starts "
                               "at the spawn point",
                               protocol::list_text(*position));
    // Only the position is dropped, not the spawn: an empty optional takes the same path as a
    // join, which has no position to give.
    position.reset();
  }
  gameplay::player::spawn_local_player(context.commands, id, context.main_camera,
                                       context.player_model, position);
  state.local_player_spawned = true;
  if (context.budget) context.budget->spend_spawn();
}

}  // namespace

// Records the name, announces the join, then spawns the player. The name comes first because the
// chat line and the remote spawn both use the stored copy, and because continue_snapshot spawns
// only remote players whose name is recorded.
void arm(DispatchContext& context, M::PlayerJoined& joined) {
  ClientState& state = context.state;
  engine::log::limited::info(kLog, "Player {} ({}) joined", engine::log::excerpt(joined.name),
                             joined.id.value);
  // A refused record ends the arm here, so a player over the limit gets neither a chat line nor an
  // entity.
  if (!room_for_player_record(state, state.player_names, joined.id)) return;
  // The cut never splits a UTF-8 character: if the byte limit falls inside a two-byte character,
  // that whole character is left out. The reference points into the map and stays valid because
  // nothing below erases the entry.
  const std::string& name = state.player_names[joined.id] =
      std::string(engine::text::whole_character_prefix(joined.name, kMaxPlayerNameBytes));
  ui::chat::add_system_chat_message(context.chat,
                                    ui::player_display_name(name, joined.id) + " joined the game",
                                    join_leave_color());
  if (is_local(state, joined.id)) {
    spawn_local_player_once(context, joined.id, std::nullopt);
  } else if (!state.player_entities.contains(joined.id)) {
    spawn_remote_player_within_limit(context, joined.id, name);
  }
}

void arm(DispatchContext& context, M::PlayerLeft& left) {
  ClientState& state = context.state;
  const PlayerId id = left.player_id;
  // The display name is built before the record is erased, as it is looked up in the state and
  // both the log and the chat line need it.
  const std::string name = ui::player_display_name(state, id);
  state.player_names.erase(id);
  engine::log::limited::info(kLog, "{} left", name);
  ui::chat::add_system_chat_message(context.chat, name + " left the game", join_leave_color());
  // extract takes the entry out of the map and hands over the entity in one step, so no id is left
  // pointing at a despawned entity. A player without an entity is skipped, but the records below
  // are still cleared.
  if (auto entity = state.player_entities.extract(id))
    context.commands.entity(entity.mapped()).despawn_recursive();
  state.player_animation_states.erase(id);
  state.pending_ash_flicks.erase(id);
  // The scoreboard lists players by these maps too; a player who left is gone from it.
  state.player_focus.erase(id);
  state.player_pings.erase(id);
}

// Handles a whole snapshot in one call, using the same two steps that a paced caller can spread
// out with a SnapshotProgress of its own.
void arm(DispatchContext& context, M::StateSnapshot& snapshot) {
  begin_snapshot(snapshot, context);
  SnapshotProgress progress;
  // With no budget in the context, continue_snapshot cannot stop early and the spawn helpers
  // charge nothing. That matters because the progress is local: a stop halfway would lose the rest
  // of the snapshot. It is also why the result can be ignored.
  FrameBudget* budget = std::exchange(context.budget, nullptr);
  continue_snapshot(snapshot, progress, context);
  // The budget goes back into the context so that messages handled after this one are paced again.
  context.budget = budget;
}

void arm(DispatchContext& context, M::ChatBroadcast& chat) {
  std::string name = ui::player_display_name(context.state, chat.player_id);
  engine::log::limited::info(kLog, "[Chat] {}: {}", name, engine::log::excerpt(chat.text));
  // Name and text are moved out here, so the log line that reads them has to come before.
  ui::chat::add_chat_message(context.chat, std::move(name), std::move(chat.text), Color::white());
}

void arm(DispatchContext& context, M::ScriptChat& chat) {
  // The server picks who receives a line by whom it sends it to: a line that arrives is shown,
  // whatever player it names.
  engine::log::limited::info(kLog, "[Script Chat] {}", engine::log::excerpt(chat.message));
  ui::chat::add_system_chat_message(context.chat, std::move(chat.message), script_chat_color());
}

void arm(DispatchContext& context, M::PlayerFlag& flag) {
  ClientState& state = context.state;
  if (room_for_player_record(state, state.player_focus, flag.player_id))
    state.player_focus[flag.player_id] = flag.focused;
}

void arm(DispatchContext& context, M::PlayerValues& values) {
  ClientState& state = context.state;
  for (const auto& [id, ping] : values.pings) {
    if (!room_for_player_record(state, state.player_pings, id)) return;
    state.player_pings[id] = ping;
  }
}

// An action for the local player is queued in forced_cigarette_actions; one for a remote player
// changes that player's animation record at once. The local branch returns early, so the local
// player never gets a record here.
void arm(DispatchContext& context, M::PlayerActionBroadcast& broadcast) {
  ClientState& state = context.state;
  const PlayerId id = broadcast.player_id;
  if (is_local(state, id)) {
    // When the queue is full the action is dropped and those already waiting are kept.
    if (!room_for(state, Counted::CigaretteEvents, state.forced_cigarette_actions.size(),
                  kMaxQueuedCigaretteEvents))
      return;
    state.forced_cigarette_actions.push_back(broadcast.action);
    engine::log::limited::info(kLog, "Received server-forced action for local player: Some({})",
                               broadcast.action);
    return;
  }
  // Actions for ids without an entity are ignored, so unknown ids cannot fill the animation map or
  // the ash flicks.
  if (!state.player_entities.contains(id)) return;
  auto& states = state.player_animation_states;
  // Looked up once for the branches below. Those that write through states[id] may insert and so
  // invalidate the iterator, and none of them uses it afterwards.
  auto found = states.find(id);
  std::visit(
      [&](const auto& action) {
        using Action = std::decay_t<decltype(action)>;
        if constexpr (std::is_same_v<Action, protocol::CigaretteAction::StartToking>) {
          if (found != states.end()) {
            // An existing record keeps its toke_duration: toking=false, exhaling=true, 2.5 becomes
            // toking=true, exhaling=false, 2.5. Only a new record starts at 0.
            found->second.toking = true;
            found->second.exhaling = false;
          } else {
            states[id] = protocol::PlayerAnimationState{true, false, 0.0f};
          }
          engine::log::limited::info(kLog, "Remote player {} started toking", id.value);
        } else if constexpr (std::is_same_v<Action, protocol::CigaretteAction::StartExhaling>) {
          // The whole record is replaced, whether or not one existed. A toke of 2.5 gives
          // toking=false, exhaling=true, 2.5.
          states[id] = protocol::PlayerAnimationState{false, true, action.toke_duration};
          engine::log::limited::info(kLog, "Remote player {} started exhaling (toke: {}s)",
                                     id.value, action.toke_duration);
        } else if constexpr (std::is_same_v<Action, protocol::CigaretteAction::StopExhaling>) {
          // A stop without a record creates none, as there is nothing to end. The toking flag is
          // left as it was.
          if (found != states.end()) {
            found->second.exhaling = false;
            found->second.toke_duration = 0.0f;
          }
          engine::log::limited::info(kLog, "Remote player {} stopped exhaling", id.value);
        } else {
          // This branch takes whatever the tests above did not name, so a new kind of action would
          // be treated as an ash flick until it gets a branch of its own.
          state.pending_ash_flicks.insert(id);
          engine::log::limited::info(kLog, "abasch packet von {}", id.value);
        }
      },
      broadcast.action.value);
}

void arm(DispatchContext& context, M::PlayerAnimationStateSync& sync) {
  ClientState& state = context.state;
  if (!state.player_entities.contains(sync.player_id)) return;
  // Replaces the whole record with the server's, unlike the single actions, which may change only
  // part of it.
  state.player_animation_states[sync.player_id] = sync.state;
  engine::log::limited::info(kLog, "Synced animation state for player {}: toking={}, exhaling={}",
                             sync.player_id.value, sync.state.toking, sync.state.exhaling);
}

}  // namespace client::net::arms

namespace client::net {

namespace {

namespace protocol = quarvel::protocol;

// Cuts `list` to `limit` entries, reporting what went, and lets go of the room they took.
template <class T>
void cap_list(ClientState& state, std::vector<T>& list, Counted kind, std::size_t limit) {
  if (list.size() <= limit) return;
  // Reported before the cut, while the size still tells how many are lost: 70 entries with a limit
  // of 64 report 6.
  report_refused(state, kind, list.size() - limit, limit);
  list.resize(limit);
  list.shrink_to_fit();
}
}  // namespace

// Has to run before continue_snapshot: it shortens the lists in place, and the progress indices
// count through the shortened lists.
void begin_snapshot(arms::M::StateSnapshot& snapshot, DispatchContext& context) {
  ClientState& state = context.state;
  engine::log::limited::info(
      arms::kLog, "Received state snapshot with {} players and {} world objects at tick {}",
      snapshot.players.size(), snapshot.world_objects.size(), snapshot.tick);
  state.server_tick = snapshot.tick;
  cap_list(state, snapshot.players, Counted::Players, kMaxPlayers);
  cap_list(state, snapshot.world_objects, Counted::WorldObjects, kMaxWorldObjects);
}

// Works through the snapshot from where `progress` stands, players first and then objects. It
// returns false when the budget ran out and true when both lists are done. After false, the caller
// must pass the same snapshot and progress again.
bool continue_snapshot(const arms::M::StateSnapshot& snapshot, SnapshotProgress& progress,
                       DispatchContext& context) {
  ClientState& state = context.state;
  // Charges one entry and then tells whether the budget is used up. Without a budget it is never
  // used up.
  const auto spent = [&context] {
    if (!context.budget) return false;
    context.budget->spend_message();
    return context.budget->spent();
  };
  for (; progress.players < snapshot.players.size(); ++progress.players) {
    // Returning here skips the loop's increment, so the entry has not been handled and is the
    // first one next time: a stop at index 5 leaves progress.players at 5.
    if (spent()) return false;
    const protocol::PlayerState& player = snapshot.players[progress.players];
    if (arms::is_local(state, player.id)) {
      arms::spawn_local_player_once(context, player.id, player.position);
      continue;
    }
    if (state.player_entities.contains(player.id)) continue;
    auto name = state.player_names.find(player.id);
    // A player whose name is not recorded yet is passed over; the PlayerJoined arm spawns it when
    // the name comes.
    if (name == state.player_names.end()) continue;
    arms::spawn_remote_player_within_limit(context, player.id, name->second);
  }
  for (; progress.objects < snapshot.world_objects.size(); ++progress.objects) {
    if (spent()) return false;
    arms::spawn_new_object(context, snapshot.world_objects[progress.objects]);
  }
  return true;
}

}  // namespace client::net
