/*
 * Builds the checkerboard once at start-up and later swaps it into materials whose texture failed.
 * The swap does nothing until both the fallback resource and the asset server exist. It first
 * collects the failed materials by reading, then changes them in a second step, so the material
 * store is not modified while it is being walked.
 */
#include "src/bin/client/rendering/fallback_texture.hpp"

#include <vector>

#include "engine/assets/asset_server.hpp"
#include "engine/log/log.hpp"
#include "engine/render/material.hpp"

namespace client::rendering {
namespace {

constexpr std::string_view kLog = "client::rendering::fallback_texture";

}  // namespace

engine::render::Image checkerboard_image() {
  constexpr std::uint32_t kSize = 64;
  constexpr std::uint32_t kCell = 8;
  engine::render::Image image;
  image.width = image.height = kSize;
  image.format = engine::render::ImageFormat::Rgba8Srgb;
  image.pixels.reserve(kSize * kSize * 4);
  for (std::uint32_t y = 0; y < kSize; ++y) {
    for (std::uint32_t x = 0; x < kSize; ++x) {
      // Integer division gives the cell. Pixel (8, 0) is in column 1, row 0, an odd sum, so black;
      // pixel (8, 8) gives 2, so magenta.
      const bool magenta = (x / kCell + y / kCell) % 2 == 0;
      const std::uint8_t on = magenta ? 255 : 0;
      image.pixels.insert(image.pixels.end(), {on, 0, on, 255});
    }
  }
  return image;
}

void setup_fallback_texture(engine::World& world) {
  auto images = world.resource_mut<engine::render::Assets<engine::render::Image>>();
  world.insert_resource(FallbackTexture{images->add(checkerboard_image())});
  engine::log::info(kLog, "Fallback checkerboard texture initialized");
}

void replace_failed_textures(engine::World& world) {
  const FallbackTexture* fallback = world.get_resource<FallbackTexture>();
  const auto* server = world.get_resource<engine::assets::AssetServer>();
  if (!fallback || !server) return;
  using engine::render::StandardMaterial;
  std::vector<engine::render::AssetId<StandardMaterial>> failed;
  world.resource<engine::render::Assets<StandardMaterial>>().for_each(
      [&](auto id, const StandardMaterial& material) {
        if (material.base_color_texture &&
            server->load_state(*material.base_color_texture) == engine::assets::LoadState::Failed)
          failed.push_back(id);
      });
  // Mutable access to the materials is requested only when there is something to replace.
  if (failed.empty()) return;
  auto materials = world.resource_mut<engine::render::Assets<StandardMaterial>>();
  for (auto id : failed) {
    StandardMaterial* material = materials->get_mut(id);
    material->base_color_texture = fallback->handle;
    // The base colour multiplies the texture, so a dark or transparent tint would hide the
    // pattern; white leaves it as drawn.
    material->base_color = glm::vec4(1.0f);
  }
}

}  // namespace client::rendering
