#pragma once

#include <cstdint>

#include "engine/ecs/entity.hpp"
#include "engine/ecs/name.hpp"
#include "engine/render/gltf_loader.hpp"

namespace engine {
class World;
}

namespace engine::render {

enum class SceneLoadState : std::uint8_t { Loading, Loaded, Failed };

/// Put on an entity to have a glTF scene ("model.glb#Scene0", from the asset server) spawned
/// below it. The entity gets a `SceneLoadState`: `Loading` until the scene is there, then
/// `Loaded` once its nodes are spawned, or `Failed` when it cannot load (the server logs why).
/// Several roots with one handle share one load; each spawns its own copy of the nodes.
struct SceneRoot {
  Handle<GltfScene> scene;
};

/// Spawns the scene's node hierarchy below `parent`: one entity per node with `Name` and
/// `Transform`, carrying its mesh when it has one primitive, or one child per primitive otherwise.
void spawn_gltf_scene(World& world, const GltfScene& scene, Entity parent);

/// System: spawns the scenes of `SceneRoot`s whose scene has arrived.
void spawn_scene_roots(World& world);

}  // namespace engine::render
