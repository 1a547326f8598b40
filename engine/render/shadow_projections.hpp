#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/render/camera.hpp"
#include "engine/render/frustum.hpp"
#include "engine/render/lights.hpp"

// The projections shadow maps are drawn with. Depth is reversed like the cameras' (1 nearest the
// light), so a point is lit when its own depth is at least the stored one.

namespace engine::render {

inline constexpr std::uint32_t kMaxCascades = 4;

/// One cascade of a directional light's shadow for one camera.
struct ShadowCascade {
  glm::mat4 clip_from_world{1.0f};
  /// Distance along the camera's view axis where the cascade ends.
  float far_bound = 0.0f;
  /// World size of one texel of the cascade's map.
  float texel_size = 0.0f;
};

/// The cascades of a light shining along `direction` for a camera placed by `world_from_view`.
/// Each is a square around the bounding sphere of its slice of the camera's view, moved in whole
/// texels so shadow edges stay put while the camera turns, and reaching back towards the light far
/// enough to hold every caster in `casters` that can throw shadow into it.
std::vector<ShadowCascade> directional_cascades(const CascadeShadowConfig& config,
                                                const glm::mat4& world_from_view,
                                                const Projection& projection, float aspect,
                                                float viewport_height, glm::vec3 direction,
                                                std::uint32_t map_size,
                                                std::span<const Sphere> casters);

/// The perspective a spot light's map is drawn with: its cone, from `near` on without a far end.
glm::mat4 spot_shadow_clip_from_world(glm::vec3 position, glm::vec3 direction, float outer_angle,
                                      float near);

/// The six cube faces of a point light's map in Vulkan's face order (+X, -X, +Y, -Y, +Z, -Z), each
/// laid out as a cube sampler reads it.
std::array<glm::mat4, 6> point_shadow_clip_from_world(glm::vec3 position, float near);

}  // namespace engine::render
