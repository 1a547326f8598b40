#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/ecs/entity.hpp"
#include "engine/ecs/name.hpp"
#include "engine/render/gltf_loader.hpp"

namespace engine {
class World;
}

namespace engine::render {

enum class SceneLoadState : std::uint8_t { Loading, Loaded, Failed };

/// Put on an entity to have the glTF/GLB file at `path` spawned below it. The entity gets a
/// `SceneLoadState`: `Loading` from the first frame, then `Loaded` or `Failed` on the next.
struct SceneRoot {
  std::filesystem::path path;
};

/// Spawns the scene's node hierarchy below `parent`: one entity per node with `Name` and
/// `Transform`, carrying its mesh when it has one primitive, or one child per primitive otherwise.
void spawn_gltf_scene(World& world, const GltfScene& scene, Entity parent);

/// System: loads the files of new `SceneRoot`s and spawns them (or marks them failed, logged).
void load_scene_roots(World& world);

}  // namespace engine::render
