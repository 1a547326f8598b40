/*
 * Routes one decoded server message to the arm for its type and carries out the arms for
 * connection, world objects, assets, seats and welds. ClientState is the shared ground: Welcome
 * fills in the player's identity, object messages look entities up by id in world_objects, and
 * seat messages only append to queues that other code drains. State changes take effect at once,
 * while entity work is queued on the context's commands, so an arm may drop a map entry whose
 * entity has yet to be despawned. Counts and positions from the server are checked before anything
 * is spawned or queued.
 */
#include "src/bin/client/net/dispatch.hpp"

#include <chrono>
#include <cstdlib>

#include "engine/log/log.hpp"
#include "engine/log/rate_limit.hpp"
#include "engine/text/single_line.hpp"
#include "src/bin/client/gameplay/mounting.hpp"
#include "src/bin/client/net/dispatch_arms.hpp"
#include "src/bin/client/net/limits.hpp"
#include "src/bin/client/net/refusals.hpp"
#include "src/bin/client/net/world_geometry_checks.hpp"
#include "src/bin/client/rendering/skybox.hpp"
#include "src/protocol/debug_format.hpp"
#include "src/world/world_geometry.hpp"

namespace client::net {

// The message is taken by value because arms may consume it: the asset list is moved out and the
// world geometry is handed on for trimming. Overload resolution picks the arm at compile time, so
// a new message type without a matching overload breaks the build instead of being ignored.
void handle_server_message(quarvel::protocol::ServerMessage message, DispatchContext& context) {
  std::visit([&context](auto& arm_message) { arms::arm(context, arm_message); }, message.value);
}

namespace arms {

namespace protocol = quarvel::protocol;

std::uint64_t epoch_milliseconds() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // The sign must be checked before the cast below, since a negative count turned unsigned would
  // become an enormous timestamp.
  if (since_epoch.count() < 0) {
    engine::log::error(kLog, "system time before UNIX epoch");
    std::abort();
  }
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

void arm(DispatchContext& context, M::Welcome& welcome) {
  engine::log::limited::info(
      kLog, "Received welcome! Our ID: {}, server tick: {}, server version: {}", welcome.player_id,
      welcome.server_tick, engine::log::excerpt(welcome.server_version));
  ClientState& state = context.state;
  // The ScriptPlaySound arm compares this id with a sound's addressee, so sounds meant for one
  // player are matched correctly only after the welcome.
  state.local_player_id = welcome.player_id;
  state.server_tick = welcome.server_tick;
  // Shown on the HUD as it is kept: on one line, and cut.
  state.server_version =
      engine::text::single_line_text(welcome.server_version, kMaxServerVersionBytes);
  // Whatever line was on show, such as an earlier shutdown notice, goes once the server has
  // welcomed the player.
  state.status_text.clear();
  state.player_names[welcome.player_id] = state.player_name;
}

// Deltas are applied from the unreliable channel; one arriving here is dropped.
void arm(DispatchContext&, M::StateDelta&) {}

void spawn_new_object(DispatchContext& context, const protocol::WorldObjectState& object) {
  ClientState& state = context.state;
  // An id already in the map is skipped quietly, and before the room check, so a repeated spawn is
  // not reported as one too many when the map is full.
  if (state.world_objects.contains(object.id)) return;
  if (!room_for(state, Counted::WorldObjects, state.world_objects.size(), kMaxWorldObjects)) return;
  if (!usable_position(object.position)) {
    engine::log::limited::warn(kLog, "World object {} refused: position {} lies outside any world",
                               object.id, protocol::list_text(object.position));
    return;
  }
  // A longer image address than any browser takes is dropped: the poster stays blank.
  auto* poster = std::get_if<protocol::WorldObjectType::Poster>(&object.object_type.value);
  // An address of exactly 2,048 bytes is still accepted; one of 2,049 takes this branch. The
  // object itself is kept, so later messages naming its id still find it.
  if (poster && poster->url.size() > kMaxPosterUrlBytes) {
    engine::log::limited::warn(kLog,
                               "Poster {} came with an image address of {} bytes; it stays "
                               "blank",
                               object.id, poster->url.size());
    // The object is const and belongs to the caller, so the address is removed on a copy, by
    // putting a default Poster in place of the one sent.
    protocol::WorldObjectState blank = object;
    blank.object_type = protocol::WorldObjectType{protocol::WorldObjectType::Poster{}};
    spawn_world_object(context.commands, state, context.objects, blank);
    if (context.budget) context.budget->spend_spawn();
    return;
  }
  spawn_world_object(context.commands, state, context.objects, object);
  // Only a real spawn is charged to the frame's budget; the refusals above return without spending
  // any of it.
  if (context.budget) context.budget->spend_spawn();
}

void arm(DispatchContext& context, M::WorldObjectSpawned& spawned) {
  engine::log::limited::info(kLog, "World object {} spawned", spawned.object.id);
  spawn_new_object(context, spawned.object);
}

void arm(DispatchContext& context, M::WorldObjectRemoved& removed) {
  engine::log::limited::info(kLog, "World object {} removed", removed.object_id);
  auto found = context.state.world_objects.find(removed.object_id);
  // A removal for an id that is not held, for instance one refused at spawn or removed before,
  // ends here.
  if (found == context.state.world_objects.end()) return;
  // Seated players stand up first: despawned with the seat, the local player would never come
  // back.
  context.commands.push([seat = found->second](engine::World& world) {
    gameplay::mounting::release_seated_players(world, seat);
  });
  // This has to be queued after the release above, which needs the seat entity still in the world.
  context.commands.entity(found->second).despawn_recursive();
  // Erasing at once, ahead of the queued despawn, means that later messages treat the id as
  // unknown. The release command holds its own copy of the entity, so it does not depend on this
  // entry.
  context.state.world_objects.erase(found);
}

// The objects' motion reaches the client through the state deltas alone.
void arm(DispatchContext&, M::ObjectGrabbed& grabbed) {
  engine::log::limited::info(kLog, "Object {} grabbed by player {}", grabbed.object_id,
                             grabbed.player_id);
}
void arm(DispatchContext&, M::ObjectReleased& released) {
  engine::log::limited::info(kLog, "Object {} released", released.object_id);
}
void arm(DispatchContext&, M::ObjectFrozen& frozen) {
  engine::log::limited::info(kLog, "Object {} {}", frozen.object_id,
                             frozen.frozen ? "frozen" : "unfrozen");
}

void arm(DispatchContext& context, M::AssetList& list) {
  engine::log::limited::info(kLog, "Received asset list with {} assets", list.assets.size());
  if (!context.objects.manager) return;
  // The size was logged above because the list is given away here. The manager returns how many
  // entries it turned down, and that number feeds the refusal report.
  const std::size_t refused =
      systems::handle_asset_list(*context.objects.manager, std::move(list.assets));
  report_refused(context.state, Counted::AssetListEntries, refused, kMaxAssetListEntries);
}

void arm(DispatchContext& context, M::WorldGeometry& geometry) {
  ClientState& state = context.state;
  // The geometry is built once per game: a second message would lay another set of pieces and
  // lights over the first, so the flag set at the end turns it away.
  if (state.world_geometry_received) {
    engine::log::limited::warn(kLog, "Received duplicate WorldGeometry message, ignoring");
    return;
  }
  auto& world = geometry.world;
  engine::log::info(
      kLog, "Received world geometry with {} static pieces and {} lights, hdri: {}",
      world.geometry.size(), world.lights.size(),
      world.hdri ? fmt::format("Some(\"{}\")", engine::log::excerpt(*world.hdri)) : "None");
  // Runs after the log line, which therefore gives the counts as sent, and before the spawn, which
  // must work on what is left.
  keep_usable_geometry(state, world);
  if (context.asset_server)
    quarvel::world::spawn_world_geometry(context.commands, context.objects.meshes,
                                         context.objects.materials, *context.asset_server, world,
                                         context.anisotropic_filtering);
  // The sky is looked for and loaded by the skybox systems; a world without one starts nothing.
  if (world.hdri) context.commands.insert_resource(rendering::hdri_state_for(*world.hdri));
  state.world_geometry_received = true;
}

void arm(DispatchContext& context, M::AssetStart& start) {
  engine::log::limited::info(kLog, "Server starting transfer of {} ({} bytes)", start.asset_id,
                             start.total_size);
  if (context.objects.manager)
    systems::handle_asset_start(*context.objects.manager, start.asset_id, start.total_size);
}

// Chunks are taken from the asset channel; one arriving here is dropped.
void arm(DispatchContext&, M::AssetChunk&) {}

// The outcome is logged by the asset manager once the file is verified, frames later.
void arm(DispatchContext& context, M::AssetComplete& complete) {
  if (context.objects.manager)
    systems::handle_asset_complete(*context.objects.manager, complete.asset_id);
}

void arm(DispatchContext&, M::Pong& pong) {
  const std::uint64_t now = epoch_milliseconds();
  // Both times are unsigned, so a clock that was set back must not be subtracted. A timestamp of
  // 1,000 read at 1,045 gives 45 ms; read at 990 it gives 0 rather than a wrapped, huge number.
  const std::uint64_t round_trip = now >= pong.timestamp_ms ? now - pong.timestamp_ms : 0;
  engine::log::limited::info(kLog, "Ping: {} ms", round_trip);
}

void arm(DispatchContext& context, M::ServerShutdown& shutdown) {
  engine::log::limited::warn(kLog, "Server shutting down: {}",
                             engine::log::excerpt(shutdown.reason));
  // Only the text changes here; this arm neither closes the connection nor clears the world.
  context.state.status_text = "Server shutdown: " + engine::text::single_line_text(
                                                        shutdown.reason, kMaxShutdownReasonBytes);
}

void arm(DispatchContext& context, M::PlayerMounted& mounted) {
  engine::log::limited::info(kLog, "Player {} mounted into seat {} on object {}", mounted.player_id,
                             mounted.seat_index, mounted.object_id);
  ClientState& state = context.state;
  // Seat changes wait in a queue rather than being applied here. Mounts and dismounts are measured
  // separately, each against 4 * 1,024 = 4,096 entries, but are reported under the same
  // SeatChanges kind.
  if (!room_for(state, Counted::SeatChanges, state.pending_mounts.size(), kMaxQueuedSeatChanges))
    return;
  state.pending_mounts.push_back(
      SeatMount{mounted.player_id, mounted.object_id, mounted.seat_index});
}

void arm(DispatchContext& context, M::PlayerDismounted& dismounted) {
  engine::log::limited::info(kLog, "Player {} dismounted from object {}", dismounted.player_id,
                             dismounted.object_id);
  ClientState& state = context.state;
  if (!room_for(state, Counted::SeatChanges, state.pending_dismounts.size(), kMaxQueuedSeatChanges))
    return;
  state.pending_dismounts.push_back(SeatDismount{dismounted.player_id, dismounted.object_id});
}

// Metrics are stored before dispatch; one arriving here is dropped.
void arm(DispatchContext&, M::ServerMetrics&) {}

// Welds have no state on the client: welded objects move through the state deltas.
void arm(DispatchContext&, M::WeldCreated& weld) {
  engine::log::limited::info(kLog, "Weld {} created between {} and {}", weld.weld_id, weld.first,
                             weld.second);
}
void arm(DispatchContext&, M::WeldRemoved& weld) {
  engine::log::limited::info(kLog, "Weld {} removed", weld.weld_id);
}
void arm(DispatchContext&, M::WeldsRemoved& welds) {
  engine::log::limited::info(kLog, "Removed {} welds from {}", welds.count, welds.object_id);
}

}  // namespace arms
}  // namespace client::net
