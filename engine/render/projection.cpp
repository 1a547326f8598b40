/*
 * Turns a camera's projection settings into clip-space matrices and exposure values into a
 * brightness factor. `world_to_viewport` goes through the same `clip_from_view` matrix, so a point
 * lands where a mesh drawn with that matrix would.
 */
#include "engine/render/projection.hpp"

#include <cmath>

#include <glm/matrix.hpp>

namespace engine::render {

glm::mat4 clip_from_view(const Projection& projection, float aspect, float viewport_height) {
  glm::mat4 m(0.0f);
  if (const auto* p = std::get_if<PerspectiveProjection>(&projection)) {
    float f = 1.0f / std::tan(p->fov * 0.5f);
    float range = p->far - p->near;
    // The perspective divide is by -z. With near 1 and far 11, z = -1 gives (-0.1 + 1.1) / 1 = 1
    // and z = -11 gives (-1.1 + 1.1) / 11 = 0.
    m[0][0] = f / aspect;
    m[1][1] = -f;
    m[2][2] = p->near / range;
    m[3][2] = p->near * p->far / range;
    m[2][3] = -1.0f;
    return m;
  }
  const auto& o = std::get<OrthographicProjection>(projection);
  float half_height = viewport_height * o.scale * 0.5f;
  float half_width = half_height * aspect;
  float range = o.far - o.near;
  m[0][0] = 1.0f / half_width;
  m[1][1] = -1.0f / half_height;
  m[2][2] = 1.0f / range;
  m[3][2] = o.far / range;
  m[3][3] = 1.0f;
  return m;
}

std::optional<glm::vec2> world_to_viewport(const Projection& projection,
                                           const glm::mat4& world_from_camera, glm::vec2 size,
                                           glm::vec3 point) {
  if (!(size.x > 0.0f) || !(size.y > 0.0f)) return std::nullopt;
  glm::vec4 clip = clip_from_view(projection, size.x / size.y, size.y) *
                   glm::inverse(world_from_camera) * glm::vec4(point, 1.0f);
  // Written as a negated test so that NaN is rejected too.
  if (!(clip.w > 0.0f)) return std::nullopt;
  glm::vec3 ndc = glm::vec3(clip) / clip.w;
  if (!(ndc.z >= 0.0f && ndc.z <= 1.0f)) return std::nullopt;
  return glm::vec2((ndc.x + 1.0f) * 0.5f * size.x, (ndc.y + 1.0f) * 0.5f * size.y);
}

float exposure_from_ev100(float ev100) {
  // Each step of one halves the result: 0 gives about 0.83, 1 about 0.42.
  return 1.0f / (1.2f * std::exp2(ev100));
}

}  // namespace engine::render
