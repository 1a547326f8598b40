#include "engine/render/gltf_scene.hpp"

#include <vector>

#include "engine/ecs/world.hpp"
#include "engine/log/log.hpp"
#include "engine/render/components.hpp"
#include "engine/transform/transform.hpp"

namespace engine::render {
namespace {

void spawn_node(World& world, const GltfScene& scene, std::size_t index, Entity parent, int depth) {
  // glTF forbids cycles, but a malformed file may hold one: stop at a depth no real model reaches.
  if (depth > 128) return;
  const GltfNode& node = scene.nodes[index];
  Entity entity = world.spawn(Name{node.name}, node.transform);
  world.set_parent(entity, parent);
  if (node.primitives.size() == 1) {
    world.insert(entity, Mesh3d{node.primitives[0].mesh});
    world.insert(entity, MeshMaterial3d{node.primitives[0].material});
  } else {
    for (const GltfPrimitive& primitive : node.primitives) {
      Entity part = world.spawn(engine::Transform{}, Mesh3d{primitive.mesh},
                                MeshMaterial3d{primitive.material});
      world.set_parent(part, entity);
    }
  }
  for (std::size_t child : node.children) spawn_node(world, scene, child, entity, depth + 1);
}

}  // namespace

void spawn_gltf_scene(World& world, const GltfScene& scene, Entity parent) {
  for (std::size_t root : scene.roots) spawn_node(world, scene, root, parent, 0);
}

void load_scene_roots(World& world) {
  // A root is marked `Loading` when first seen and read on the next run, so the state can be seen.
  std::vector<std::pair<Entity, std::filesystem::path>> due;
  std::vector<Entity> fresh;
  for (auto [entity, root, state] :
       world.query<Entity, const SceneRoot, Opt<const SceneLoadState>>()) {
    if (!state) {
      fresh.push_back(entity);
    } else if (*state == SceneLoadState::Loading) {
      due.emplace_back(entity, root.path);
    }
  }
  for (Entity entity : fresh) world.insert(entity, SceneLoadState::Loading);
  for (auto& [entity, path] : due) {
    auto meshes = world.resource_mut<Assets<Mesh>>();
    auto materials = world.resource_mut<Assets<StandardMaterial>>();
    auto images = world.resource_mut<Assets<Image>>();
    auto scene = load_gltf_file(path, {*meshes, *materials, *images});
    if (!scene) {
      engine::log::warn("engine::render::gltf", "Scene failed to load: {}", scene.error());
      world.insert(entity, SceneLoadState::Failed);
      continue;
    }
    spawn_gltf_scene(world, *scene, entity);
    world.insert(entity, SceneLoadState::Loaded);
  }
}

}  // namespace engine::render
