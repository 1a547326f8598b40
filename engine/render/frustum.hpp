#pragma once

#include <array>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine::render {

/// A bounding sphere in world space.
struct Sphere {
  glm::vec3 centre{0.0f};
  float radius = 0.0f;
};

/// The six planes of a Vulkan clip volume (0 <= z <= w) in world space, normals inwards.
struct Frustum {
  std::array<glm::vec4, 6> planes;

  static Frustum from_clip(const glm::mat4& clip_from_world);
  /// False only when the sphere lies wholly outside one plane (so some outside spheres pass).
  bool intersects(const Sphere& sphere) const;
};

/// The sphere around a local box after `world_from_local` (scale, rotation and translation).
Sphere bounding_sphere(const glm::mat4& world_from_local, glm::vec3 local_min, glm::vec3 local_max);

}  // namespace engine::render
