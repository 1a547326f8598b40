#pragma once
// Finishing what the world-object spawner starts: a custom object's grey placeholder becomes
// its model once the model is cached, and the collision meshes a model marks by their names
// are hidden once its scene is in the world.

#include <vector>

#include "engine/ecs/world.hpp"

namespace client::net {

// On a world object whose model has been searched for collision meshes.
struct CollisionMeshesProcessed {};

// System, every frame in game.
void replace_placeholders_with_assets(engine::World& world);
// System, every frame in game.
void hide_collision_meshes(engine::World& world);

// Appends every descendant of `entity` (depth first, each before its children) whose name is
// a collision-mesh name.
void find_collision_meshes(const engine::World& world, engine::Entity entity,
                           std::vector<engine::Entity>& found);

}  // namespace client::net
