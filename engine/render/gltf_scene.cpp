/*
 * Turns loaded glTF scenes into entity hierarchies. Each system pass gathers the roots that are
 * still waiting, looks their scenes up in the asset collection, and either spawns the nodes depth
 * first or records a load state on the root. That state is what carries over between passes: a
 * root marked `Loaded` or `Failed` is not picked up again, so its nodes are not spawned twice.
 */
#include "engine/render/gltf_scene.hpp"

#include <vector>

#include "engine/assets/asset_server.hpp"
#include "engine/ecs/world.hpp"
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
  // A node without primitives takes the else branch with nothing to loop over and stays a plain
  // parent for its children.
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

void spawn_scene_roots(World& world) {
  // Spawning and inserting change the world, so the matches are gathered first instead of acting
  // during the query's iteration.
  std::vector<std::pair<Entity, AssetId<GltfScene>>> waiting;
  for (auto [entity, root, state] :
       world.query<Entity, const SceneRoot, Opt<const SceneLoadState>>()) {
    if (!state || *state == SceneLoadState::Loading) waiting.emplace_back(entity, root.scene);
  }
  const auto* server = world.get_resource<assets::AssetServer>();
  for (auto [entity, id] : waiting) {
    if (const GltfScene* scene = world.resource<Assets<GltfScene>>().get(id)) {
      spawn_gltf_scene(world, *scene, entity);
      world.insert(entity, SceneLoadState::Loaded);
    } else if (server &&
               server->load_state(assets::UntypedAssetId::of(id)) == assets::LoadState::Failed) {
      world.insert(entity, SceneLoadState::Failed);
    } else if (!world.has<SceneLoadState>(entity)) {
      // Written on the first waiting pass only; later passes leave the component untouched.
      world.insert(entity, SceneLoadState::Loading);
    }
  }
}

}  // namespace engine::render
