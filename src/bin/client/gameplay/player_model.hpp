#pragma once
// The one character model every player is drawn with: written from the executable into the
// asset cache on entering a game, measured, and hung under each player entity at 1.8 tall.

#include <cstdint>
#include <optional>
#include <span>

#include "engine/ecs/world.hpp"
#include "engine/render/gltf_scene.hpp"

namespace client::gameplay::player_model {

// Resource: the model's scene, its height and the distance from its origin down to its lowest
// point. Absent when the model could not be prepared; players then have no model.
struct PlayerModelAsset {
  engine::render::SceneRoot scene;
  float height = 1.0f;
  float feet_offset = 0.0f;
};

struct ModelMeasure {
  float height = 1.0f;
  float feet_offset = 0.0f;
};

// The height and feet offset of a GLB model from its bounds; nothing when it cannot be read or
// has no height.
std::optional<ModelMeasure> measure_player_model(std::span<const std::uint8_t> glb);

// Writes the built-in model into the asset cache and inserts `PlayerModelAsset` for it.
void setup_player_model(engine::World& world);

}  // namespace client::gameplay::player_model
