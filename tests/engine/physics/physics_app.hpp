/*
 * Shared base for physics tests: it sets up the physics plugin, clock and gravity, and offers
 * short ways to spawn bodies, advance time and read positions back.
 */
#pragma once
// A headless app with physics stepped at 60 Hz, one fixed step per frame.

#include <glm/gtc/quaternion.hpp>

#include "engine/physics/collider.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_plugin.hpp"
#include "engine/physics/physics_world.hpp"
#include "tests/support/harness/harness.hpp"

namespace test {

class PhysicsApp : public HeadlessApp {
 public:
  explicit PhysicsApp(glm::vec3 gravity = {0.0f, -9.81f, 0.0f}) {
    add_plugins(engine::physics::PhysicsPlugin{});
    insert_resource(engine::FixedTime::from_hz(60.0));
    insert_resource(engine::physics::Gravity{gravity});
  }

  // Runs `count` frames of exactly one fixed step each.
  void step(int count = 1) {
    // Advancing by exactly the timestep leaves no remainder to build up, which would make some
    // frames run no step or two.
    for (int i = 0; i < count; ++i) update_by(world().resource<engine::FixedTime>().timestep);
  }

  const engine::physics::PhysicsWorld& physics() {
    return world().resource<engine::physics::PhysicsWorld>();
  }

  // The collider is taken by value and moved into the new entity.
  engine::Entity body(engine::physics::RigidBody kind, engine::physics::Collider collider,
                      glm::vec3 position, glm::quat rotation = glm::quat(1, 0, 0, 0)) {
    engine::Transform transform = engine::Transform::from_translation(position);
    transform.rotation = rotation;
    return world().spawn(kind, std::move(collider), transform);
  }

  // The entity must be alive and have a Transform, as the lookup is dereferenced directly.
  glm::vec3 position(engine::Entity entity) {
    return world().get<engine::Transform>(entity)->translation;
  }
};

}  // namespace test
