#include "engine/render/projection.hpp"

#include <cmath>

namespace engine::render {

glm::mat4 clip_from_view(const Projection& projection, float aspect, float viewport_height) {
  glm::mat4 m(0.0f);
  if (const auto* p = std::get_if<PerspectiveProjection>(&projection)) {
    float f = 1.0f / std::tan(p->fov * 0.5f);
    float range = p->far - p->near;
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

float exposure_from_ev100(float ev100) {
  return 1.0f / (1.2f * std::exp2(ev100));
}

}  // namespace engine::render
