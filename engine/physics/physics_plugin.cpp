/*
 * Sets up the world and gravity resources and both collision messages, then chains four systems in
 * `FixedPostUpdate`, so they run in the listed order: entities in, step, bodies back, events last.
 */
#include "engine/physics/physics_plugin.hpp"

#include "engine/app/app.hpp"
#include "engine/physics/body_sync.hpp"
#include "engine/physics/collision_events.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_world.hpp"

namespace engine::physics {

void PhysicsPlugin::build(App& app) const {
  app.init_resource<PhysicsWorld>();
  app.init_resource<Gravity>();
  app.add_message<CollisionStarted>();
  app.add_message<CollisionEnded>();
  app.add_systems(
      FixedPostUpdate,
      chain<sync_bodies_to_physics, step_physics, sync_physics_to_bodies, send_collision_events>());
}

}  // namespace engine::physics
