#pragma once
// The physics debug outlines: off when a game starts, shown only when the debug view asks.

#include "engine/ecs/world.hpp"

namespace client::systems {

// Switches the physics outlines off; runs on every entry into the game.
void init_physics_debug_gizmos(engine::World& world);
// Passes the F5 switch to the outlines whenever the debug switches change.
void update_physics_debug_gizmos(engine::World& world);

}  // namespace client::systems
