/*
 * Keeps `ClientState` and the spawned entities in step with the server. `handle_connection` joins
 * once per connection and resets the join state when it is lost. `receive_server_messages` decodes
 * what each channel holds and passes it to the dispatcher, the asset manager, the metrics or
 * `apply_state_delta`, which finds its entities through the id maps in `ClientState`. A snapshot
 * may take several frames, and the reliable channel waits behind it meanwhile. Position, rotation
 * and scale values that cannot be used are skipped, with one report for each entity and kind.
 */
#include "src/bin/client/net/client.hpp"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "engine/app/time.hpp"
#include "engine/assets/asset_server.hpp"
#include "engine/log/log.hpp"
#include "engine/log/rate_limit.hpp"
#include "engine/transform/transform.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/gameplay/player.hpp"
#include "src/bin/client/net/dispatch.hpp"
#include "src/bin/client/net/limits.hpp"
#include "src/bin/client/net/refusals.hpp"
#include "src/bin/client/net/server_metrics.hpp"
#include "src/bin/client/net/server_sounds.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "src/network/client_resources.hpp"
#include "src/protocol/channels.hpp"
#include "src/protocol/debug_format.hpp"
#include "src/protocol/messages.hpp"
#include "src/protocol/rotation.hpp"

namespace client::net {
namespace {

namespace protocol = quarvel::protocol;
using quarvel::network::NetworkClient;
using ServerMessage = protocol::ServerMessage;

constexpr std::string_view kLog = "client::net::client";

// The one material every dynamic box shares, kept by the receive system across games.
struct DynamicBoxMaterial {
  std::optional<engine::render::StandardMaterialHandle> handle;
};

// One channel's received bytes and decoded message, kept between frames: the state delta
// arrives every tick and then needs no new storage.
struct ReceiveBuffer {
  std::vector<std::uint8_t> bytes;
  ServerMessage message;
};
struct ReceiveBuffers {
  ReceiveBuffer reliable;
  ReceiveBuffer assets;
  ReceiveBuffer unreliable;
};

// A snapshot spread over frames, with how far it has come; dropped with the connection.
struct PendingSnapshot {
  std::optional<ServerMessage::StateSnapshot> snapshot;
  SnapshotProgress progress;
};

// Room a receive buffer keeps between frames: the state delta of every tick fits many times;
// what a rare large message took is given back.
constexpr std::size_t kKeptReceiveBytes = 1 << 20;

// Calls `handle` with each message of `channel` that decodes, while the connection lasts and
// `stop` says nothing. A handler that takes the message by value moves it out of the buffer.
template <class Stop, class F>
void drain(engine::net::Connection& connection, std::uint8_t channel, ReceiveBuffer& buffer,
           Stop&& stop, F&& handle) {
  // Both conditions are tested again before each message, since handling one may lose the
  // connection or make `stop` true. What has not been received by then is left for a later call.
  while (!connection.is_disconnected() && !stop()) {
    if (!connection.receive_message(channel, buffer.bytes)) break;
    // A message that does not decode is dropped, and the loop goes on with the next.
    if (protocol::decode_server_message(buffer.bytes, buffer.message))
      handle(std::move(buffer.message));
  }
  // Clearing would keep the capacity; swapping with an empty vector gives it back. A buffer of
  // exactly 1048576 bytes is still kept.
  if (buffer.bytes.capacity() > kKeptReceiveBytes) std::vector<std::uint8_t>().swap(buffer.bytes);
}

constexpr auto kNoStop = [] { return false; };

std::optional<engine::Entity> single_main_camera(engine::World& world) {
  auto camera = world.query<engine::Entity, engine::With<MainCamera>>().single();
  if (!camera) return std::nullopt;
  return std::get<0>(*camera);
}

// Counted by walking the query, once per receive call, to give the dispatcher its starting number.
std::size_t live_particle_effects(engine::World& world) {
  std::size_t count = 0;
  for (auto [entity] :
       world.query<engine::Entity, engine::With<rendering::SpawnedParticleEffect>>()) {
    (void)entity;
    ++count;
  }
  return count;
}

std::size_t playing_server_sounds(engine::World& world) {
  std::size_t count = 0;
  for (auto [entity] : world.query<engine::Entity, engine::With<ServerSound>>()) {
    (void)entity;
    ++count;
  }
  return count;
}

// A full tracker forgets the sounds that have ended, which the server never stopped.
void forget_ended_sounds(engine::World& world) {
  auto tracker = world.get_resource_mut<audio::AudioInstanceTracker>();
  // Below the limit nothing is swept, so entries of ended sounds can remain in the tracker until
  // it fills.
  if (!tracker || tracker.read().sounds.size() < kMaxTrackedSounds) return;
  // An entry counts as ended once its entity is no longer alive; sounds still playing stay tracked
  // even when the tracker is full.
  std::erase_if(tracker.bypass_change_detection().sounds,
                [&world](const auto& entry) { return !world.is_alive(entry.second); });
}

// The values of the server that a world object or remote player did not take.
enum class Unusable : std::uint8_t { Rotation = 1, Position = 2, Scale = 4 };

// On a world object or remote player whose unusable values from the server were reported: one
// warning for each kind of value, not one a tick. What it had stays.
struct UnusableValuesReported {
  static constexpr auto storage = engine::StorageKind::SparseSet;
  std::uint8_t kinds = 0;
};

// Called after the entity's components are written: an insert may move them.
void report_unusable(engine::World& world, engine::Entity entity, Unusable kind,
                     std::string_view what, std::string_view value) {
  // Each kind is one bit, so a single byte remembers all of them: with Position (2) reported, a
  // bad Scale (4) gives 2 | 4 = 6, and both stay quiet from then on.
  const auto bit = static_cast<std::uint8_t>(kind);
  std::uint8_t kinds = bit;
  if (const auto* reported = world.get<UnusableValuesReported>(entity)) {
    if (reported->kinds & bit) return;
    kinds |= reported->kinds;
  }
  const std::string_view name = kind == Unusable::Rotation   ? "rotation"
                                : kind == Unusable::Position ? "position"
                                                             : "scale";
  engine::log::limited::warn(kLog, "{} came with an unusable {} {}; it keeps the one it had", what,
                             name, value);
  // Replaces the component, which is why the earlier bits were merged in; without them an old kind
  // would be reported again.
  world.insert(entity, UnusableValuesReported{kinds});
}

void apply_player(engine::World& world, const protocol::PlayerState& player,
                  engine::Entity entity) {
  using namespace gameplay::player;
  // The filters keep server state off the local player even if its entity were passed in. An
  // entity that does not match is skipped without a report.
  auto found = world
                   .query<engine::Transform, PlayerYaw, PlayerLookPitch, PlayerIsUrinating,
                          PlayerEquippedWeapon, engine::With<protocol::RemotePlayer>,
                          engine::Without<protocol::LocalPlayer>>()
                   .get(entity);
  if (!found) return;
  auto& [transform, yaw, pitch, urinating, weapon] = *found;
  // Written ahead of the checks, so an unusable position or angle does not hold these two back.
  urinating->value = player.is_urinating;
  weapon->value = static_cast<std::uint8_t>(player.equipped_weapon);
  const bool position = usable_position(player.position);
  if (position) transform->translation = {player.position.x, player.position.y, player.position.z};
  // Yaw and pitch are taken together or not at all: a NaN yaw also keeps the old pitch, while the
  // position is still judged by itself.
  const bool rotation = std::isfinite(player.yaw) && std::isfinite(player.look_pitch);
  if (rotation) {
    yaw->value = player.yaw;
    pitch->value = player.look_pitch;
  }
  if (!position)
    report_unusable(world, entity, Unusable::Position, protocol::debug_text(player.id),
                    protocol::list_text(player.position));
  if (!rotation)
    report_unusable(world, entity, Unusable::Rotation, protocol::debug_text(player.id),
                    fmt::format("(yaw {}, pitch {})", player.yaw, player.look_pitch));
}

void apply_object(engine::World& world, const protocol::WorldObjectDelta& delta,
                  engine::Entity entity) {
  auto found =
      world
          .query<engine::Transform, engine::With<ServerWorldObject>,
                 engine::Without<protocol::RemotePlayer>, engine::Without<protocol::LocalPlayer>>()
          .get(entity);
  if (!found) return;
  auto& [transform] = *found;
  // An absent field counts as good and leaves the transform alone; only a value that came and
  // cannot be used is reported.
  const bool position = !delta.position || usable_position(*delta.position);
  if (delta.position && position)
    transform->translation = {delta.position->x, delta.position->y, delta.position->z};
  const bool scale = !delta.scale || usable_scale(*delta.scale);
  // One number scales all three axes.
  if (delta.scale && scale) transform->scale = glm::vec3(*delta.scale);
  std::optional<glm::quat> unit;
  // `unit` is empty both when no rotation came and when the one that came gave no unit quaternion,
  // so the tests below look at `delta.rotation` too.
  if (delta.rotation) unit = protocol::unit_rotation(*delta.rotation);
  if (unit) transform->rotation = *unit;
  // The usual way out, taken before any report text is built, so a good delta costs no strings.
  if (position && scale && (unit || !delta.rotation)) return;
  const std::string what = protocol::debug_text(delta.id);
  if (!position)
    report_unusable(world, entity, Unusable::Position, what, protocol::list_text(*delta.position));
  if (!scale)
    report_unusable(world, entity, Unusable::Scale, what, protocol::float_text(*delta.scale));
  if (delta.rotation && !unit)
    report_unusable(world, entity, Unusable::Rotation, what, protocol::quat_text(*delta.rotation));
}

}  // namespace

void handle_connection(engine::World& world) {
  auto client = world.get_resource_mut<NetworkClient>();
  if (!client) return;
  // Looking at the connection every frame is no change to the resource, so it is not marked as
  // one.
  auto& connection = client.bypass_change_detection();
  auto state = world.resource_mut<ClientState>();
  switch (connection.status()) {
    case engine::net::ConnectionStatus::Connected: {
      // Makes the request a single one per connection; the disconnected branch clears the flag, so
      // a new connection joins again.
      if (state.read().join_request_sent) return;
      engine::log::info(kLog, "Connected to server, sending join request...");
      auto bytes = protocol::expect_serialized_message(protocol::serialize_message(
          protocol::ClientMessage{protocol::ClientMessage::JoinRequest{state.read().player_name}}));
      connection.send_message(protocol::kReliableChannel, std::move(bytes));
      state->join_request_sent = true;
      state->status_text = "Joining game...";
      return;
    }
    case engine::net::ConnectionStatus::Connecting:
      return;
    case engine::net::ConnectionStatus::Disconnected: {
      const ClientState& now = state.read();
      // Everything is already reset: leaving here, after reads only, keeps `ClientState` from
      // being marked as changed in every frame without a connection.
      if (!now.join_request_sent && !now.local_player_spawned && !now.local_player_id &&
          now.status_text == "Disconnected from server")
        return;
      state->join_request_sent = false;
      state->local_player_spawned = false;
      state->local_player_id.reset();
      state->status_text = "Disconnected from server";
      return;
    }
  }
}

void receive_server_messages(engine::World& world) {
  auto client = world.get_resource_mut<NetworkClient>();
  PendingSnapshot& pending = world.local<PendingSnapshot>();
  // The rest of a snapshot belongs to the connection that sent it and must not go on into another
  // game. This comes before the return below, so it also happens when the client resource is gone.
  if (!client || client.read().is_disconnected()) pending = {};
  if (!client) return;
  auto& connection = client.bypass_change_detection();
  auto state_mut = world.resource_mut<ClientState>();
  // Handlers write through this unmarked reference; `set_changed` at the end marks the resource
  // once, and only if something was handled.
  ClientState& state = state_mut.bypass_change_detection();
  bool dispatched = false;
  bool delta_applied = false;

  auto chat = world.resource_mut<ui::chat::ChatState>();
  auto sounds = world.get_resource_mut<audio::AudioInstanceTracker>();
  auto stops = world.resource_mut<PendingEffectStops>();
  auto meshes = world.resource_mut<engine::render::Assets<engine::render::Mesh>>();
  auto materials = world.resource_mut<engine::render::Assets<engine::render::StandardMaterial>>();
  auto assets = world.get_resource_mut<systems::ClientAssetManager>();
  systems::ClientAssetManager* manager = assets ? &*assets : nullptr;
  DispatchContext context{
      world.commands(),
      state,
      chat.bypass_change_detection(),
      WorldObjectAssets{meshes.bypass_change_detection(), materials.bypass_change_detection(),
                        world.local<DynamicBoxMaterial>().handle,
                        world.get_resource<engine::assets::AssetServer>(), manager},
      single_main_camera(world),
      world.get_resource<gameplay::player_model::PlayerModelAsset>(),
      world.resource<GameSettings>().anisotropic_filtering,
      world.get_resource<engine::assets::AssetServer>(),
      sounds ? &sounds.bypass_change_detection() : nullptr,
      &stops.bypass_change_detection(),
      world.get_resource<rendering::ParticleEffectAssets>(),
      static_cast<float>(world.resource<engine::Time>().elapsed_seconds()),
      live_particle_effects(world),
      playing_server_sounds(world)};
  // Runs before the channels are drained, so the room it makes is there for sounds started in this
  // frame.
  forget_ended_sounds(world);

  auto metrics = world.get_resource_mut<ServerMetricsState>();
  ReceiveBuffers& buffers = world.local<ReceiveBuffers>();
  // Shared by the resumed snapshot and the new reliable messages, so a long resumption leaves less
  // for what follows. The asset and delta drains below do not stop for it.
  FrameBudget budget;
  context.budget = &budget;
  // A snapshot begun in an earlier frame goes on first: what came after it waits behind it.
  if (pending.snapshot) {
    dispatched = true;
    // True means the snapshot is complete; clearing it lets the reliable channel flow again in
    // this same frame, as far as the budget allows.
    if (continue_snapshot(*pending.snapshot, pending.progress, context)) pending = {};
  }
  // Captures by reference, so a snapshot set aside by the handler stops the loop before the next
  // message. Later spawns or removals thus cannot overtake the snapshot they build on.
  const auto reliable_held = [&] { return pending.snapshot.has_value() || budget.spent(); };
  drain(connection, protocol::kReliableChannel, buffers.reliable, reliable_held,
        [&](ServerMessage message) {
          // Metrics spend budget as well, but return before `dispatched` is set, so a sample does
          // not mark the game or chat state as changed.
          budget.spend_message();
          if (auto* sample = std::get_if<ServerMessage::ServerMetrics>(&message.value)) {
            if (metrics) record_server_metrics(*metrics, std::move(sample->metrics));
            return;
          }
          dispatched = true;
          if (auto* snapshot = std::get_if<ServerMessage::StateSnapshot>(&message.value)) {
            // Runs once for each snapshot; later frames call only `continue_snapshot`, with the
            // progress stored beside it.
            begin_snapshot(*snapshot, context);
            SnapshotProgress progress;
            if (!continue_snapshot(*snapshot, progress, context))
              pending = PendingSnapshot{std::move(*snapshot), progress};
            return;
          }
          handle_server_message(std::move(message), context);
        });
  // Chunks are received even without a manager and then discarded, as is every other kind of
  // message on this channel.
  drain(connection, protocol::kAssetChannel, buffers.assets, kNoStop, [&](ServerMessage message) {
    auto* chunk = std::get_if<ServerMessage::AssetChunk>(&message.value);
    if (chunk && manager)
      systems::handle_asset_chunk(*manager, chunk->asset_id, chunk->offset, std::move(chunk->data));
  });
  // Takes the message by reference, unlike the two handlers above, so its storage stays in the
  // buffer for the next decode. The `|=` keeps an earlier success when a later delta in the same
  // frame is stale.
  drain(connection, protocol::kUnreliableChannel, buffers.unreliable, kNoStop,
        [&](const ServerMessage& message) {
          if (auto* delta = std::get_if<ServerMessage::StateDelta>(&message.value))
            delta_applied |= apply_state_delta(world, state, *delta);
        });
  // Chat is marked only for dispatched messages: deltas arrive every tick and do not touch it.
  if (dispatched || delta_applied) state_mut.set_changed();
  if (dispatched) chat.set_changed();
}

bool apply_state_delta(engine::World& world, ClientState& state,
                       const ServerMessage::StateDelta& delta) {
  // Unreliable messages can arrive late or twice: at tick 120, deltas 119 and 120 are refused
  // whole and 121 is applied.
  if (delta.tick <= state.server_tick) return false;
  state.server_tick = delta.tick;
  for (const protocol::PlayerState& player : delta.players) {
    // The server's view of the local player is not applied. While `local_player_id` is empty it
    // equals no id, so nobody is skipped.
    if (state.local_player_id == player.id) continue;
    // A delta never creates an entity; an id without a map entry is passed over.
    auto entity = state.player_entities.find(player.id);
    if (entity != state.player_entities.end()) apply_player(world, player, entity->second);
  }
  for (const protocol::WorldObjectDelta& object : delta.world_objects) {
    auto entity = state.world_objects.find(object.id);
    if (entity != state.world_objects.end()) apply_object(world, object, entity->second);
  }
  return true;
}

}  // namespace client::net
