#include "engine/render/render_assets_plugin.hpp"

#include "engine/app/app.hpp"
#include "engine/assets/asset_plugin.hpp"
#include "engine/render/gltf_loader.hpp"
#include "engine/render/gltf_scene.hpp"
#include "engine/render/image_loader.hpp"
#include "engine/render/material2d.hpp"

namespace engine::render {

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
  server.register_loader<Gltf>({"gltf", "glb"}, load_gltf_asset);
  app.add_systems(Update, system<spawn_scene_roots>());
}

}  // namespace engine::render
