#pragma once
// The systems of the physics step, run in this order in the fixed schedule.

#include "engine/ecs/world.hpp"

namespace engine::physics {

// Makes, changes and removes engine bodies to match the entities; reads kinematic and static
// placements, and placements and velocities the game set on dynamic bodies.
void sync_bodies_to_physics(World& world);
// Advances the physics engine by the fixed step.
void step_physics(World& world);
// Writes the placements and velocities of moving dynamic bodies back to their entities.
void sync_physics_to_bodies(World& world);
// Sends `CollisionStarted` and `CollisionEnded` for the pairs that want them.
void send_collision_events(World& world);

}  // namespace engine::physics
