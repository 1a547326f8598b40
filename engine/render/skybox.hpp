#pragma once

#include <glm/gtc/quaternion.hpp>

#include "engine/render/image.hpp"

namespace engine::render {

/// On a 3D camera: a cube image drawn wherever no geometry is, seen from infinitely far away.
/// `brightness` is the luminance in cd/m² of a texel of 1, so the camera's exposure applies to
/// the sky like it does to lights.
struct Skybox {
  ImageHandle image;
  float brightness = 1000.0f;
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

/// On a 3D camera: ambient light from a cube image, as diffuse light and as glossy reflections
/// blurred by roughness; the renderer filters it from the cube once. `intensity` is the
/// luminance in cd/m² of a texel of 1. It replaces the `AmbientLight` for what the camera sees.
struct GeneratedEnvironmentMapLight {
  ImageHandle environment_map;
  float intensity = 1000.0f;
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace engine::render
