#pragma once
// Seats: the server seats players on world objects and takes them off again. A seated player is
// a child of the seat object, 0.5 above its origin along the object's up axis, with its model
// hidden; the local player gives up its body, collider and controller while seated, and the game
// camera rides on the seat.

#include <cstdint>

#include <glm/vec3.hpp>

#include "engine/ecs/world.hpp"
#include "engine/physics/character_controller.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/components.hpp"
#include "engine/transform/transform.hpp"

namespace client::gameplay::mounting {

struct MountedOn {
  engine::Entity object;
  glm::vec3 offset{0.0f, 0.5f, 0.0f};  // the wanted place in the seat object's frame
  float progress = 0.0f;               // 0 to 1: how far the player has slid to the offset
  std::uint8_t seat = 0;               // the server's seat number, kept but not used
};

// What the player was and had when it sat down; dropped when it stands up.
struct PreMountTransform {
  engine::Transform transform;
};
struct StoredCharacterController {
  engine::physics::CharacterController controller;
};
struct StoredRigidBody {
  engine::physics::RigidBody body;
};
struct StoredCollider {
  engine::physics::Collider collider;
};

// Drains the queued mounts, then the queued dismounts, of `ClientState`.
void process_mount_requests(engine::World& world);
// Slides every seated player to its place on the seat, and holds it there.
void update_mounted_positions(engine::World& world);
// Post-update, after the transforms are propagated: the camera 0.6 above the seated local player.
void sync_mounted_camera(engine::World& world);

// Stands every player seated on `seat` up where it is, as a dismount does: for a seat about to
// be despawned with its children.
void release_seated_players(engine::World& world, engine::Entity seat);

}  // namespace client::gameplay::mounting
