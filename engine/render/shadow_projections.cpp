#include "engine/render/shadow_projections.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace engine::render {
namespace {

/// A row-major 4x4 from its rows (glm stores columns).
glm::mat4 from_rows(glm::vec4 r0, glm::vec4 r1, glm::vec4 r2, glm::vec4 r3) {
  glm::mat4 m;
  for (int c = 0; c < 4; ++c) m[c] = glm::vec4(r0[c], r1[c], r2[c], r3[c]);
  return m;
}

/// Screen right and screen down for a view along `forward`, with world up kept upwards where it
/// can be.
void basis(glm::vec3 forward, glm::vec3& right, glm::vec3& down) {
  glm::vec3 up_hint =
      std::abs(forward.y) > 0.99f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
  right = glm::normalize(glm::cross(forward, up_hint));
  down = glm::cross(forward, right);
}

/// Perspective without a far end: x = right, y = down, depth = near / distance along `forward`.
glm::mat4 looking_from(glm::vec3 eye, glm::vec3 forward, glm::vec3 right, glm::vec3 down,
                       float focal, float near) {
  return from_rows(glm::vec4(right * focal, -glm::dot(right, eye) * focal),
                   glm::vec4(down * focal, -glm::dot(down, eye) * focal),
                   glm::vec4(0.0f, 0.0f, 0.0f, near), glm::vec4(forward, -glm::dot(forward, eye)));
}

}  // namespace

std::vector<ShadowCascade> directional_cascades(const CascadeShadowConfig& config,
                                                const glm::mat4& world_from_view,
                                                const Projection& projection, float aspect,
                                                float viewport_height, glm::vec3 direction,
                                                std::uint32_t map_size,
                                                std::span<const Sphere> casters) {
  std::uint32_t count = std::clamp<std::uint32_t>(config.cascade_count, 1, kMaxCascades);
  float minimum = std::max(config.minimum_distance, 0.0f);
  float maximum = std::max(config.maximum_distance, minimum + 1e-3f);
  float first = std::clamp(config.first_cascade_far_bound, minimum + 1e-3f, maximum);
  // The camera's half extents per unit of depth (perspective) or in total (orthographic).
  float half_x, half_y;
  bool orthographic = std::holds_alternative<OrthographicProjection>(projection);
  if (orthographic) {
    const auto& o = std::get<OrthographicProjection>(projection);
    half_y = viewport_height * o.scale * 0.5f;
  } else {
    half_y = std::tan(std::get<PerspectiveProjection>(projection).fov * 0.5f);
  }
  half_x = half_y * aspect;
  glm::vec3 dir = glm::normalize(direction);
  glm::vec3 right, down;
  basis(dir, right, down);

  std::vector<ShadowCascade> cascades;
  float near = minimum;
  for (std::uint32_t i = 0; i < count; ++i) {
    float far = count == 1 ? maximum
                           : first * std::pow(maximum / first, static_cast<float>(i) /
                                                                   static_cast<float>(count - 1));
    // The sphere around this slice of the view, sized by the projection alone so it does not
    // breathe as the camera turns.
    glm::vec3 corners_view[8];
    int k = 0;
    for (float depth : {near, far}) {
      float spread = orthographic ? 1.0f : depth;
      for (float sx : {-1.0f, 1.0f}) {
        for (float sy : {-1.0f, 1.0f})
          corners_view[k++] = glm::vec3(sx * half_x * spread, sy * half_y * spread, -depth);
      }
    }
    glm::vec3 centre_view(0.0f);
    for (const glm::vec3& c : corners_view) centre_view += c * 0.125f;
    float radius = 0.0f;
    for (const glm::vec3& c : corners_view) radius = std::max(radius, glm::length(c - centre_view));
    radius = std::ceil(radius * 16.0f) / 16.0f;
    glm::vec3 centre = glm::vec3(world_from_view * glm::vec4(centre_view, 1.0f));

    float texel = 2.0f * radius / static_cast<float>(map_size);
    // Whole texels across the light's view.
    float along_right = std::floor(glm::dot(centre, right) / texel) * texel;
    float along_down = std::floor(glm::dot(centre, down) / texel) * texel;
    float along_dir = glm::dot(centre, dir);
    centre = right * along_right + down * along_down + dir * along_dir;

    float reach = 0.0f;  // how far casters stand towards the light beyond the sphere
    for (const Sphere& caster : casters) {
      glm::vec3 offset = caster.centre - centre;
      if (std::abs(glm::dot(offset, right)) > radius + caster.radius ||
          std::abs(glm::dot(offset, down)) > radius + caster.radius)
        continue;
      float front = glm::dot(offset, dir) - caster.radius;
      if (front > radius) continue;
      reach = std::max(reach, -front - radius);
    }
    float depth_range = 2.0f * radius + reach;
    glm::mat4 clip =
        from_rows(glm::vec4(right / radius, -glm::dot(right, centre) / radius),
                  glm::vec4(down / radius, -glm::dot(down, centre) / radius),
                  glm::vec4(-dir / depth_range, (radius + glm::dot(dir, centre)) / depth_range),
                  glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    cascades.push_back({clip, far, texel});
    near = far - config.overlap_proportion * (far - near);
  }
  return cascades;
}

glm::mat4 spot_shadow_clip_from_world(glm::vec3 position, glm::vec3 direction, float outer_angle,
                                      float near) {
  glm::vec3 forward = glm::normalize(direction);
  glm::vec3 right, down;
  basis(forward, right, down);
  float half_angle = std::clamp(outer_angle, 0.01f, 1.55f);
  return looking_from(position, forward, right, down, 1.0f / std::tan(half_angle), near);
}

std::array<glm::mat4, 6> point_shadow_clip_from_world(glm::vec3 position, float near) {
  // Major axis, the direction of increasing s and the direction of increasing t of each face, as
  // the cube sampler picks texels.
  const glm::vec3 faces[6][3] = {
      {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},
  };
  std::array<glm::mat4, 6> result;
  for (int i = 0; i < 6; ++i)
    result[i] = looking_from(position, faces[i][0], faces[i][1], faces[i][2], 1.0f, near);
  return result;
}

}  // namespace engine::render
