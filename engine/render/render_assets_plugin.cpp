/*
 * Registers the CPU-side asset types with their file loaders, the scene spawning system and the
 * gizmo resources on an app. Nothing here touches the GPU, which leaves drawing to whoever reads
 * these collections.
 */
#include "engine/render/render_assets_plugin.hpp"

#include "engine/app/app.hpp"
#include "engine/assets/asset_plugin.hpp"
#include "engine/render/gizmos.hpp"
#include "engine/render/gltf_loader.hpp"
#include "engine/render/gltf_scene.hpp"
#include "engine/render/image_loader.hpp"
#include "engine/render/ktx2.hpp"
#include "engine/render/material2d.hpp"

namespace engine::render {

void clear_gizmos(World& world) {
  world.resource_mut<Gizmos>()->clear();
}

void RenderAssetsPlugin::build(App& app) const {
  assets::init_asset<Mesh>(app);
  assets::init_asset<StandardMaterial>(app);
  assets::init_asset<Image>(app);
  assets::init_asset<Material2d>(app);
  assets::init_asset<GltfScene>(app);
  assets::init_asset<Gltf>(app);
  const auto& server = app.world().resource<assets::AssetServer>();
  server.register_loader<Image>(
      {"png", "jpg", "jpeg"},
      [](std::vector<std::uint8_t> bytes, assets::LoadContext&) { return decode_image(bytes); });
  server.register_loader<Image>(
      {"ktx2"}, [](std::vector<std::uint8_t> bytes, assets::LoadContext&) { return decode_ktx2(bytes); });
  server.register_loader<Gltf>({"gltf", "glb"}, load_gltf_asset);
  app.add_systems(Update, system<spawn_scene_roots>());
  app.init_resource<Gizmos>();
  // A store that the app inserted earlier is kept with its groups and settings; the default group
  // is registered only on a store made here.
  if (!app.world().contains_resource<GizmoConfigStore>()) {
    GizmoConfigStore store;
    store.register_group<DefaultGizmoGroup>();
    app.insert_resource(std::move(store));
  }
  // Clearing in `First` leaves the shapes added later in the frame in place until `render_frame`
  // reads them in `Last`.
  app.add_systems(First, system<clear_gizmos>());
}

}  // namespace engine::render
