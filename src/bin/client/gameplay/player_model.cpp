/*
 * Prepares the player model in a fixed order: the embedded GLB is measured, written to the asset
 * cache and then loaded from there as a scene. measure_player_model works on the bytes alone and
 * gives nothing for unusable bounds, in which case the default sizes stand. The PlayerModelAsset
 * resource is inserted last, so a failed write leaves it out.
 */
#include "src/bin/client/gameplay/player_model.hpp"

#include <cmath>

#include "engine/assets/asset_server.hpp"
#include "engine/log/log.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/assets/glb_collision_meshes.hpp"
#include "src/models/models.hpp"

namespace client::gameplay::player_model {
namespace {

constexpr std::string_view kLog = "client::gameplay::player_model";

}  // namespace

std::optional<ModelMeasure> measure_player_model(std::span<const std::uint8_t> glb) {
  auto bounds = quarvel::assets::glb_model_bounds(glb);
  if (!bounds) return std::nullopt;
  // Bounds from y = -0.9 to 0.9 give a height of 1.8 and a feet offset of 0.9; a model whose
  // lowest point is its origin has an offset of 0.
  const float height = bounds->max.y - bounds->min.y;
  const float feet_offset = -bounds->min.y;
  // A flat model would be scaled by 1.8 / 0.
  if (!(height > 0.0f) || !std::isfinite(height) || !std::isfinite(feet_offset)) {
    return std::nullopt;
  }
  return ModelMeasure{height, feet_offset};
}

void setup_player_model(engine::World& world) {
  const auto& bytes = quarvel::models::techniker_glb;
  PlayerModelAsset model;
  // Measured from the bytes, so the resource is complete while the scene still loads.
  if (auto measured = measure_player_model(bytes)) {
    model.height = measured->height;
    model.feet_offset = measured->feet_offset;
  } else {
    engine::log::warn(kLog, "Failed to compute AABB for player model, using defaults");
  }
  engine::log::info(kLog, "Player model: height={}, feet_offset={}", model.height,
                    model.feet_offset);

  const auto path = quarvel::app_dirs::asset_cache_root() / "techniker.glb";
  auto written = quarvel::app_dirs::write_confined(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!written) {
    engine::log::error(kLog, "Failed to write embedded player model: {}",
                       written.error().message());
    return;
  }
  engine::log::info(kLog, "Wrote embedded player model to {}", path.string());
  model.scene = engine::render::SceneRoot{
      world.resource<engine::assets::AssetServer>().load<engine::render::GltfScene>(
          "cache://techniker.glb#Scene0")};
  world.commands().insert_resource(std::move(model));
}

}  // namespace client::gameplay::player_model
