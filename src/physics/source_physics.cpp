/*
 * Sets the gravity and queues the physics components of static pieces.
 */
#include "src/physics/source_physics.hpp"

#include "engine/app/app.hpp"

namespace quarvel::physics {

void SourcePhysicsPlugin::build(engine::App& app) const {
  // `kGravity` is positive; the minus sign makes it pull down.
  app.insert_resource(engine::physics::Gravity{{0.0f, -kGravity, 0.0f}});
}

void SourceStaticPhysicsBundle::insert(engine::EntityCommands& entity) const {
  entity.insert(body).insert(friction).insert(restitution);
}

}  // namespace quarvel::physics
