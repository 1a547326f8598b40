/*
 * Applies the seat changes queued in `ClientState` to player entities, then keeps seated players
 * and the camera in place. `process_mount_requests` empties both queues; `mount` queues component
 * changes on the world's command buffer and `dismount` queues a call to `stand_up` behind them.
 * `MountedOn` is the shared state: `mount` adds it, `update_mounted_positions` advances its
 * progress, `sync_mounted_camera` uses it to tell whether the local player sits, and `stand_up`
 * removes it. `release_seated_players` calls `stand_up` directly, without the buffer, because its
 * caller is about to despawn the seat.
 */
#include "src/bin/client/gameplay/mounting.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "engine/app/time.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/log/log.hpp"
#include "engine/log/rate_limit.hpp"
#include "engine/render/visibility.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/gameplay/player.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "src/bin/client/state.hpp"
#include "src/protocol/debug_format.hpp"
#include "src/protocol/player_records.hpp"

namespace client::gameplay::mounting {
namespace {

namespace protocol = quarvel::protocol;
using engine::Entity;
using engine::Transform;
using engine::render::Visibility;

constexpr std::string_view kLog = "client::gameplay::mounting";
constexpr glm::vec3 kSeatOffset{0.0f, 0.5f, 0.0f};
constexpr glm::vec3 kCameraAboveSeated{0.0f, 0.6f, 0.0f};
constexpr float kSlideRate = 5.0f;  // of the way per second

// `local` decides how much `mount` and `stand_up` have to do: only the local player carries a
// body, a collider and a controller to take away and give back.
struct FoundPlayer {
  Entity entity;
  bool local = false;
};

std::optional<FoundPlayer> find_player(engine::World& world, const ClientState& state,
                                       protocol::PlayerId id) {
  // The local player is found by its marker alone, without comparing its `PlayerId` component. If
  // the id is the local one but no such entity exists, the result is empty; the remote players are
  // not searched.
  if (state.local_player_id == id) {
    for (auto [entity] : world.query<Entity, engine::With<protocol::LocalPlayer>>())
      return FoundPlayer{entity, true};
    return std::nullopt;
  }
  for (auto [entity, player] :
       world.query<Entity, const protocol::PlayerId, engine::With<protocol::RemotePlayer>>())
    if (player == id) return FoundPlayer{entity, false};
  return std::nullopt;
}

// Reaches direct children only and leaves the player entity's own visibility alone. Children
// without a `Visibility` are passed over.
void set_children_visibility(engine::World& world, Entity player, Visibility visibility) {
  const auto* children = world.get<engine::Children>(player);
  if (!children) return;
  for (Entity child : *children)
    if (auto shown = world.get_mut<Visibility>(child)) shown.set_if_neq(visibility);
}

// All lookups come before the first change, so a request that names an unknown object or player
// leaves the world as it was.
void mount(engine::World& world, const ClientState& state, const SeatMount& entry) {
  auto object = state.world_objects.find(entry.object_id);
  if (object == state.world_objects.end()) {
    engine::log::limited::warn(kLog, "Mount: object {} not found in world_objects",
                               entry.object_id);
    return;
  }
  const auto player = find_player(world, state, entry.player_id);
  if (!player) {
    engine::log::warn(kLog, "Mount: player {} not found", entry.player_id);
    return;
  }
  const Entity seat = object->second;
  // The map can still name an entity that has died or is no longer a world object, and parenting a
  // player to that must not happen.
  if (!world.is_alive(seat) || !world.has<net::ServerWorldObject>(seat)) {
    engine::log::warn(kLog, "Mount: object entity {} not found", seat);
    return;
  }
  engine::log::info(kLog, "Processing mount: player {} onto object {}", entry.player_id, seat);
  const auto* transform = world.get<Transform>(player->entity);
  const Transform before = transform ? *transform : Transform{};
  // These commands take effect later, so the `world.get` calls below still see the player as it
  // was before this mount.
  engine::EntityCommands commands = world.commands().entity(player->entity);
  if (player->local) {
    // Each part is stowed only if the player has it. A player already seated has none left, so a
    // second mount does not overwrite the stored copies.
    if (const auto* controller = world.get<engine::physics::CharacterController>(player->entity))
      commands.remove<engine::physics::CharacterController>().insert(
          StoredCharacterController{*controller});
    if (const auto* body = world.get<engine::physics::RigidBody>(player->entity))
      commands.remove<engine::physics::RigidBody>().insert(StoredRigidBody{*body});
    if (const auto* collider = world.get<engine::physics::Collider>(player->entity))
      commands.remove<engine::physics::Collider>().insert(StoredCollider{*collider});
  }
  commands.insert(PreMountTransform{before});
  // Unlike the queued commands around it, this changes the children at once.
  set_children_visibility(world, player->entity, Visibility::Hidden);
  commands.insert(MountedOn{seat, kSeatOffset, 0.0f, entry.seat});
  commands.set_parent(seat);
  // As a child of the seat, the player has its transform read in the seat's frame. The identity
  // rotation makes it turn with the object.
  commands.insert(Transform::from_translation(kSeatOffset));
}

// Stands `player` up where the seat put it; a local player gets its body, capsule and
// controller back.
void stand_up(engine::World& world, Entity player, bool local) {
  // `dismount` runs this from the command buffer, so the player may have been despawned since it
  // was looked up.
  if (!world.is_alive(player)) return;
  // Detaching in place keeps the player where the seat held it in the world; the offset in the
  // seat's frame would otherwise be read as a world position.
  engine::remove_parent_in_place(world, player);
  world.remove<MountedOn>(player);
  if (local) {
    // The controller and collider come from the same builders as at spawn, so changes to those
    // presets apply here too. The player gets the preset values, not those it sat down with.
    world.insert(player, player::local_player_controller());
    world.insert(player, engine::physics::RigidBody::Kinematic);
    world.insert(player, player::local_player_collider());
  }
  // The local player's own model stays hidden when standing, as `spawn_local_player` sets it up; a
  // remote player's model shows again.
  set_children_visibility(world, player, local ? Visibility::Hidden : Visibility::Inherited);
  world.remove<PreMountTransform>(player);
  world.remove<StoredCharacterController>(player);
  world.remove<StoredRigidBody>(player);
  world.remove<StoredCollider>(player);
}

void dismount(engine::World& world, const ClientState& state, const SeatDismount& entry) {
  auto object = state.world_objects.find(entry.object_id);
  if (object == state.world_objects.end()) {
    engine::log::limited::warn(kLog, "Dismount: object {} not found in world_objects",
                               entry.object_id);
    return;
  }
  const auto player = find_player(world, state, entry.player_id);
  if (!player) {
    engine::log::warn(kLog, "Dismount: player {} not found", entry.player_id);
    return;
  }
  engine::log::info(kLog, "Processing dismount: player {} from object {}", entry.player_id,
                    object->second);
  // After the mounts queued before it, so a mount and a dismount of one frame end standing.
  world.commands().push(
      [player = *player](engine::World& world) { stand_up(world, player.entity, player.local); });
}

}  // namespace

void process_mount_requests(engine::World& world) {
  // Looks at the queues through read-only access first, so a frame without requests never takes
  // the state mutably.
  const ClientState& now = world.resource<ClientState>();
  if (now.pending_mounts.empty() && now.pending_dismounts.empty()) return;
  auto state = world.resource_mut<ClientState>();
  // The queues are emptied before any request is handled. A request that fails its lookups is
  // logged and dropped, not tried again next frame.
  const std::vector<SeatMount> mounts = std::exchange(state->pending_mounts, {});
  const std::vector<SeatDismount> dismounts = std::exchange(state->pending_dismounts, {});
  for (const SeatMount& entry : mounts) mount(world, state.read(), entry);
  // Dismounts run after all mounts, whatever order the two kinds arrived in.
  for (const SeatDismount& entry : dismounts) dismount(world, state.read(), entry);
}

void update_mounted_positions(engine::World& world) {
  const float dt = world.resource<engine::Time>().delta_seconds();
  for (auto [transform, seated] : world.query<Transform, MountedOn>()) {
    if (seated.read().progress < 1.0f) {
      // At 5 per second the progress reaches 1 after 0.2 seconds, and the cap stops a long frame
      // from overshooting. The blend starts from the current translation, not a remembered start.
      // With steps of 0.1 seconds the first covers half the way, and the second, at progress 1,
      // lands exactly on the offset.
      const float progress = std::min(seated.read().progress + kSlideRate * dt, 1.0f);
      seated->progress = progress;
      transform->translation =
          transform.read().translation * (1.0f - progress) + seated.read().offset * progress;
    } else if (transform.read().translation != seated.read().offset) {
      transform->translation = seated.read().offset;
    }
  }
}

// Needs exactly one seated local player and exactly one main camera; otherwise the camera is left
// alone.
void sync_mounted_camera(engine::World& world) {
  auto seated = world
                    .query<const engine::GlobalTransform, engine::With<protocol::LocalPlayer>,
                           engine::With<MountedOn>>()
                    .single();
  if (!seated) return;
  auto camera =
      world.query<Transform, engine::GlobalTransform, engine::With<MainCamera>>().single();
  if (!camera) return;
  // The 0.6 is added along the world's up axis, even when the seat tilts. On an upright, unscaled
  // seat the eye is 0.5 + 0.6 = 1.1 above the object's origin.
  const glm::vec3 eye = std::get<0>(*seated).translation() + kCameraAboveSeated;
  auto& [transform, global] = *camera;
  // A world position goes into the local transform, which is right only while the camera has no
  // parent. The rotation is not touched, so the player can still look around.
  transform->translation = eye;
  // Placed after the propagation: its world matrix follows at once, for this frame's picture.
  global->matrix[3] = glm::vec4(eye, 1.0f);
}

void release_seated_players(engine::World& world, Entity seat) {
  const auto* children = world.get<engine::Children>(seat);
  if (!children) return;
  // Collected first because `stand_up` detaches each player, which changes the very child list
  // being walked.
  std::vector<Entity> seated;
  for (Entity child : *children)
    if (world.has<MountedOn>(child)) seated.push_back(child);
  for (Entity player : seated) stand_up(world, player, world.has<protocol::LocalPlayer>(player));
}

}  // namespace client::gameplay::mounting
