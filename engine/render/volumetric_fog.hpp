#pragma once

#include <cstdint>
#include <optional>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/render/image.hpp"

namespace engine::render {

/// On a 3D camera: fog volumes are drawn for it, ray-marched with `step_count` samples per pixel
/// between where the view enters and leaves the volumes; `jitter` (0 to 1) shifts the samples
/// per pixel to trade banding for noise. Fog takes the ambient colour times its intensity (in
/// cd/m²) besides the light of lights marked `VolumetricLight`. It is marched for blocks of
/// `resolution_divisor` × `resolution_divisor` pixels (fog changes slowly across the picture) and
/// laid over the picture smoothly.
struct VolumetricFog {
  glm::vec4 ambient_color{1.0f};
  float ambient_intensity = 0.1f;
  float jitter = 0.0f;
  std::uint32_t step_count = 64;
  std::uint32_t resolution_divisor = 4;
};

/// A box of fog: the unit cube around the entity's origin placed by its `GlobalTransform` (so the
/// box's centre is the translation and its edges the scale). Where volumes overlap their fog adds.
/// Density is `density_factor` per metre, times the red channel of the 3D `density_texture` when
/// there is one, which spans the box once and is moved by `density_texture_offset` (in box units;
/// its sampler decides whether it repeats). Of the light fog meets, `absorption` is taken away
/// and `scattering` sent on, in the direction set by `scattering_asymmetry` (−1 back, 0 every way,
/// 1 forward); light from lights reaches it coloured by `light_tint` and scaled by
/// `light_intensity`.
struct FogVolume {
  glm::vec4 fog_color{1.0f};
  float density_factor = 0.1f;
  std::optional<ImageHandle> density_texture;
  glm::vec3 density_texture_offset{0.0f};
  float absorption = 0.3f;
  float scattering = 0.3f;
  float scattering_asymmetry = 0.5f;
  glm::vec4 light_tint{1.0f};
  float light_intensity = 1.0f;
};

}  // namespace engine::render
