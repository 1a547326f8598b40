/*
 * Extracts frustum planes from a clip matrix and tests bounding spheres against them.
 */
#include "engine/render/frustum.hpp"

#include <algorithm>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

namespace engine::render {

Frustum Frustum::from_clip(const glm::mat4& clip_from_world) {
  // glm stores columns, so the transpose makes `rows[i]` a row of the matrix.
  glm::mat4 rows = glm::transpose(clip_from_world);
  // Each clip inequality is one plane: -w <= x becomes row 3 + row 0 >= 0, and 0 <= z is row 2
  // alone.
  Frustum frustum{{rows[3] + rows[0], rows[3] - rows[0], rows[3] + rows[1], rows[3] - rows[1],
                   rows[2], rows[3] - rows[2]}};
  // Unit normals make the dot product a distance comparable with a radius.
  for (glm::vec4& plane : frustum.planes) plane /= glm::length(glm::vec3(plane));
  return frustum;
}

bool Frustum::intersects(const Sphere& sphere) const {
  for (const glm::vec4& plane : planes) {
    if (glm::dot(glm::vec3(plane), sphere.centre) + plane.w < -sphere.radius) return false;
  }
  return true;
}

Sphere bounding_sphere(const glm::mat4& world_from_local, glm::vec3 local_min,
                       glm::vec3 local_max) {
  glm::vec3 centre = glm::vec3(world_from_local * glm::vec4((local_min + local_max) * 0.5f, 1.0f));
  // The largest axis scale keeps the sphere enclosing under uneven scaling.
  float scale = std::max({glm::length(glm::vec3(world_from_local[0])),
                          glm::length(glm::vec3(world_from_local[1])),
                          glm::length(glm::vec3(world_from_local[2]))});
  return {centre, glm::length((local_max - local_min) * 0.5f) * scale};
}

}  // namespace engine::render
