/*
 * Carries out players' requests on a world kept as one copy per client, writing each object change
 * into every copy that has the object before broadcasting it. Requests enter through handle, while
 * step moves held objects; both change existing objects through apply. Holds and welds live
 * outside the copies, so remove clears them too. A request naming an object that no copy has is
 * dropped without an answer.
 */
#include "tests/support/test_server/authority.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/log/log.hpp"

namespace test {
namespace {

namespace protocol = quarvel::protocol;
using protocol::ClientMessage;
using protocol::ServerMessage;
using protocol::WorldObjectId;

constexpr std::string_view kLog = "test_server";

// The first copy that has the object answers. The pointer leads into that copy's map, so it
// survives field changes but not the object's erasure.
const protocol::WorldObjectState* find(const SharedWorld& world, WorldObjectId id) {
  for (const WorldObjects* copy : world.copies)
    if (auto found = copy->find(id); found != copy->end()) return &found->second;
  return nullptr;
}

// Writes `change` into every copy of the object and tells every client.
void apply(const SharedWorld& world, const protocol::WorldObjectDelta& change) {
  for (WorldObjects* copy : world.copies) {
    auto found = copy->find(change.id);
    if (found == copy->end()) continue;
    if (change.position) found->second.position = *change.position;
    if (change.rotation) found->second.rotation = *change.rotation;
    if (change.frozen) found->second.frozen = *change.frozen;
    // An optional inside an optional: an empty outer one leaves the holder as it is, while a set
    // one holding nothing means that nobody holds the object.
    if (change.held_by) found->second.held_by = *change.held_by;
  }
  world.broadcast(ServerMessage{ServerMessage::StateDelta{0, {}, {change}}});
}

bool finite(const protocol::Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool finite(const protocol::Quat& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

}  // namespace

// Never an id that an object has or had: a restored object is a new one.
WorldObjectId Authority::new_object_id(const SharedWorld& world) {
  // The map is ordered by id, so its last entry has the highest. With highest ids 7 and 12 and the
  // counter at 1, this gives 13 and leaves 14.
  for (const WorldObjects* copy : world.copies)
    if (!copy->empty())
      next_object_id_ = std::max(next_object_id_, copy->rbegin()->first.value + 1);
  return WorldObjectId{next_object_id_++};
}

void Authority::spawn(const SharedWorld& world, const ClientMessage::SpawnObject& spawn) {
  if (!finite(spawn.position) || !finite(spawn.rotation)) {
    engine::log::warn(kLog, "Spawn with a non-finite place refused");
    return;
  }
  protocol::WorldObjectState state;
  state.id = new_object_id(world);
  state.object_type = spawn.object_type;
  state.position = spawn.position;
  state.rotation = spawn.rotation;
  for (WorldObjects* copy : world.copies) (*copy)[state.id] = state;
  world.broadcast(ServerMessage{ServerMessage::WorldObjectSpawned{state}});
}

void Authority::remove(const SharedWorld& world, WorldObjectId id) {
  if (!find(world, id)) return;
  // Raised before the erase, because new_object_id can no longer see the id once the copies have
  // lost it. Removing a lone object 9 leaves the counter at 10 or more.
  next_object_id_ = std::max(next_object_id_, id.value + 1);
  holds_.erase(id);
  if (const std::uint32_t welds = remove_welds(id))
    world.broadcast(ServerMessage{ServerMessage::WeldsRemoved{id, welds}});
  for (WorldObjects* copy : world.copies) copy->erase(id);
  world.broadcast(ServerMessage{ServerMessage::WorldObjectRemoved{id}});
}

std::uint32_t Authority::remove_welds(WorldObjectId id) {
  return static_cast<std::uint32_t>(std::erase_if(welds_, [id](const auto& weld) {
    return weld.second.first == id || weld.second.second == id;
  }));
}

// Stopping at the first hold is enough: a grab first lets go of the player's earlier object, so a
// player has one hold at most.
void Authority::let_go(const SharedWorld& world, protocol::PlayerId player, bool freeze) {
  auto held = std::find_if(holds_.begin(), holds_.end(),
                           [player](const auto& hold) { return hold.second.player == player; });
  if (held == holds_.end()) return;
  const WorldObjectId id = held->first;
  holds_.erase(held);
  protocol::WorldObjectDelta change{.id = id};
  change.held_by = std::optional<protocol::PlayerId>{};
  if (freeze) change.frozen = true;
  apply(world, change);
  if (freeze) world.broadcast(ServerMessage{ServerMessage::ObjectFrozen{id, true}});
  world.broadcast(ServerMessage{ServerMessage::ObjectReleased{id}});
}

void Authority::handle(const SharedWorld& world, protocol::PlayerId player,
                       const ClientMessage& message) {
  const auto& value = message.value;
  if (const auto* spawn = std::get_if<ClientMessage::SpawnObject>(&value)) {
    this->spawn(world, *spawn);
  } else if (const auto* removal = std::get_if<ClientMessage::RemoveObject>(&value)) {
    remove(world, removal->object_id);
  } else if (const auto* grab = std::get_if<ClientMessage::PhysgunGrab>(&value)) {
    const auto* object = find(world, grab->object_id);
    if (!object || holds_.contains(grab->object_id)) return;
    // Comes after the checks, so a refused grab leaves the player's present object in hand. It
    // erases no object, so the pointer found above stays good.
    let_go(world, player, false);
    // Without a target yet, step leaves the object where it is until the first PhysgunUpdate.
    holds_[grab->object_id] = Hold{player, false, object->position, object->rotation};
    protocol::WorldObjectDelta change{.id = grab->object_id};
    change.held_by = std::optional<protocol::PlayerId>{player};
    apply(world, change);
    world.broadcast(ServerMessage{ServerMessage::ObjectGrabbed{grab->object_id, player}});
  } else if (const auto* update = std::get_if<ClientMessage::PhysgunUpdate>(&value)) {
    // step would blend a bad number into the object's place, and since NaN equals nothing, the
    // hold would never come to rest.
    if (!finite(update->target_position) || !finite(update->target_rotation)) {
      engine::log::warn(kLog, "Physics-gun target with a non-finite number refused");
      return;
    }
    for (auto& [id, hold] : holds_) {
      if (hold.player != player) continue;
      hold.has_target = true;
      hold.target = update->target_position;
      hold.rotation = update->target_rotation;
    }
  } else if (std::holds_alternative<ClientMessage::PhysgunRelease>(value)) {
    let_go(world, player, false);
  } else if (std::holds_alternative<ClientMessage::PhysgunFreeze>(value)) {
    let_go(world, player, true);
  } else if (const auto* weld = std::get_if<ClientMessage::WeldObjects>(&value)) {
    if (weld->first == weld->second || !find(world, weld->first) || !find(world, weld->second))
      return;
    const protocol::WeldId id{next_weld_id_++};
    welds_[id.value] = Weld{weld->first, weld->second};
    world.broadcast(ServerMessage{ServerMessage::WeldCreated{id, weld->first, weld->second}});
  } else if (const auto* welds = std::get_if<ClientMessage::RemoveWelds>(&value)) {
    // An object without welds still gets an answer here, with a count of 0, unlike in remove.
    if (find(world, welds->object_id))
      world.broadcast(ServerMessage{
          ServerMessage::WeldsRemoved{welds->object_id, remove_welds(welds->object_id)}});
  }
}

// Each step halves the distance left: from 1 unit away, ten steps leave just under 0.001, and the
// eleventh lands exactly on the target.
void Authority::step(const SharedWorld& world) {
  for (const auto& [id, hold] : holds_) {
    const auto* object = find(world, id);
    if (!hold.has_target || !object) continue;
    const glm::vec3 at(object->position.x, object->position.y, object->position.z);
    const glm::vec3 to(hold.target.x, hold.target.y, hold.target.z);
    const glm::quat turned(object->rotation.w, object->rotation.x, object->rotation.y,
                           object->rotation.z);
    const glm::quat wanted(hold.rotation.w, hold.rotation.x, hold.rotation.y, hold.rotation.z);
    // Exact comparison works because the snap below copies the target itself; from then on a
    // resting object sends no more deltas.
    if (at == to && turned == wanted) continue;
    // Close enough snaps, so the steps end.
    const glm::vec3 next = glm::distance(at, to) < 1e-3f ? to : glm::mix(at, to, kFollow);
    // q and -q are the same turn, and slerp takes the shorter way, so it may close in on the
    // negated target, where the dot product nears -1.
    const glm::quat rotation = std::abs(glm::dot(turned, wanted)) > 1.0f - 1e-6f
                                   ? wanted
                                   : glm::normalize(glm::slerp(turned, wanted, kFollow));
    protocol::WorldObjectDelta change{.id = id};
    change.position = protocol::Vec3{next.x, next.y, next.z};
    change.rotation = protocol::Quat{rotation.x, rotation.y, rotation.z, rotation.w};
    apply(world, change);
  }
}

// Only the hold ends: objects the player spawned and welds it made stay in the world.
void Authority::player_left(const SharedWorld& world, protocol::PlayerId player) {
  let_go(world, player, false);
}

}  // namespace test
