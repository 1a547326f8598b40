/*
 * Swaps the placeholders of world objects for their loaded models and then hides the nodes a model
 * marks as collision meshes. Two components join the systems: the first removes PlaceholderObject
 * and inserts SceneRoot, and the second passes over an object that still has the former or whose
 * scene is still loading. CollisionMeshesProcessed then takes the object out of the second
 * system's query, so its tree is searched once.
 */
#include "src/bin/client/net/placeholders.hpp"

#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/name.hpp"
#include "engine/log/log.hpp"
#include "engine/log/rate_limit.hpp"
#include "engine/render/components.hpp"
#include "engine/render/gltf_scene.hpp"
#include "engine/render/visibility.hpp"
#include "src/assets/glb_collision_meshes.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "src/bin/client/systems/asset_manager.hpp"
#include "src/protocol/debug_format.hpp"

namespace client::net {
namespace {

constexpr std::string_view kLog = "client::net::client";

using engine::render::SceneLoadState;

}  // namespace

void replace_placeholders_with_assets(engine::World& world) {
  auto resource = world.get_resource_mut<systems::ClientAssetManager>();
  const auto* server = world.get_resource<engine::assets::AssetServer>();
  if (!resource || !server) return;
  // The lookup needs mutable access on every run, which would otherwise mark the manager as
  // changed each frame.
  systems::ClientAssetManager& manager = resource.bypass_change_detection();
  for (auto [entity, placeholder, object] : world.query<engine::Entity, const PlaceholderObject,
                                                        const quarvel::protocol::WorldObjectId>()) {
    auto scene = systems::load_cached_asset(manager, placeholder.asset_id, *server);
    // Without a scene the object keeps its PlaceholderObject, so the query finds it again and the
    // next run retries.
    if (!scene) continue;
    engine::log::limited::info(kLog, "Replacing placeholder with actual asset {}",
                               placeholder.asset_id);
    // The object becomes what a spawn with its model cached would have made: its collider,
    // bounds and name follow the model's metadata rather than the placeholder cube's.
    CustomModelShape shape =
        custom_model_shape(systems::find_asset_metadata(manager, placeholder.asset_id));
    // The components are changed through commands because the query is still walking these
    // entities.
    auto commands = world.commands().entity(entity);
    commands.remove<PlaceholderObject>()
        .remove<engine::render::Mesh3d>()
        .remove<engine::render::MeshMaterial3d>()
        .insert(engine::render::SceneRoot{std::move(*scene)})
        .insert(engine::render::Visibility::Inherited)
        .insert(std::move(shape.collider))
        .insert(shape.bounds)
        .insert(engine::Name{custom_asset_name(object, placeholder.asset_id)});
    if (shape.data) commands.insert(WorldObjectCollider{std::move(*shape.data)});
  }
}

void find_collision_meshes(const engine::World& world, engine::Entity entity,
                           std::vector<engine::Entity>& found) {
  const auto* children = world.get<engine::Children>(entity);
  if (!children) return;
  for (engine::Entity child : *children) {
    const auto* name = world.get<engine::Name>(child);
    if (name && world.has<engine::ChildOf>(child) &&
        quarvel::assets::is_collision_mesh_name(name->value)) {
      found.push_back(child);
      engine::log::limited::info(kLog, "Found collision mesh to hide: '{}' (entity {})",
                                 engine::log::excerpt(name->value), child);
    }
    // The search goes on below a child that matched too, so a collision mesh nested under another
    // is also found.
    find_collision_meshes(world, child, found);
  }
}

void hide_collision_meshes(engine::World& world) {
  // An object with a model is searched once its scene has been put in (or has failed to
  // load); children it gets before that, such as an attached sound, do not count.
  std::vector<engine::Entity> ready;
  for (auto [entity, root, load, placeholder, children] :
       world.query<engine::Entity, engine::Opt<const engine::render::SceneRoot>,
                   engine::Opt<const SceneLoadState>, engine::Opt<const PlaceholderObject>,
                   engine::Opt<const engine::Children>, engine::With<ServerWorldObject>,
                   engine::Without<CollisionMeshesProcessed>>()) {
    if (placeholder) continue;
    if (root) {
      // A missing load state counts as still loading. Any state other than Loading lets the object
      // through.
      if (!load || *load == SceneLoadState::Loading) continue;
    } else if (!children || children->empty()) {
      continue;
    }
    ready.push_back(entity);
  }
  std::vector<engine::Entity> found;
  for (engine::Entity entity : ready) {
    // The marker goes on even when the search finds nothing; otherwise an object without collision
    // meshes would be searched every frame.
    world.commands().entity(entity).insert(CollisionMeshesProcessed{});
    found.clear();
    find_collision_meshes(world, entity, found);
    // Scene nodes carry no visibility of their own; hiding gives them one.
    for (engine::Entity mesh : found) {
      // This changes the world directly, which is why the entities were gathered first and no
      // query is being walked here.
      world.insert(mesh, engine::render::Visibility::Hidden);
      engine::log::limited::info(kLog, "Hidden collision mesh entity {}", mesh);
    }
  }
}

}  // namespace client::net
