/*
 * Breaks debug shapes down into line segments stored as vertex pairs, and looks up group settings.
 * Boxes and spheres both go through `GizmoBuffer::line`, so a buffer holds an even number of
 * vertices.
 */
#include "engine/render/gizmos.hpp"

#include <cmath>
#include <cstdlib>

#include "engine/log/log.hpp"

namespace engine::render {
namespace {

constexpr int kCircleSegments = 32;

}  // namespace

void GizmoBuffer::line(glm::vec3 start, glm::vec3 end, glm::vec4 color) {
  vertices_.push_back({glm::vec4(start, 1.0f), color});
  vertices_.push_back({glm::vec4(end, 1.0f), color});
}

void GizmoBuffer::cuboid(const glm::mat4& world_from_local, glm::vec4 color) {
  glm::vec3 corners[8];
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of the index choose the x, y and z side: corner 5 is (0.5, -0.5, 0.5).
    glm::vec3 local((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
    corners[i] = glm::vec3(world_from_local * glm::vec4(local, 1.0f));
  }
  // Corners that differ in one bit share an edge.
  for (int i = 0; i < 8; ++i) {
    for (int bit : {1, 2, 4}) {
      // Starting only from the corner with the bit clear draws each of the 12 edges once.
      if (!(i & bit)) line(corners[i], corners[i | bit], color);
    }
  }
}

void GizmoBuffer::sphere(glm::vec3 centre, float radius, glm::vec4 color) {
  // The two unit vectors spanning each circle's plane.
  const glm::vec3 axes[3][2] = {
      {{1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}}};
  for (const auto& plane : axes) {
    glm::vec3 previous = centre + plane[0] * radius;
    for (int s = 1; s <= kCircleSegments; ++s) {
      float angle = 6.28318531f * static_cast<float>(s) / kCircleSegments;
      glm::vec3 next = centre + (plane[0] * std::cos(angle) + plane[1] * std::sin(angle)) * radius;
      line(previous, next, color);
      previous = next;
    }
  }
}

void Gizmos::clear() {
  // Empties the buffers but keeps the map entries, so references from `group()` stay valid.
  for (auto& [id, buffer] : groups_) buffer.clear();
}

const GizmoConfig* GizmoConfigStore::find(std::uint32_t group_id) const {
  auto found = configs_.find(group_id);
  return found == configs_.end() ? nullptr : &found->second.config;
}

void GizmoConfigStore::missing_group(std::string_view name) {
  engine::log::error("engine::render", "Gizmo group {} was never registered", name);
  std::abort();
}

}  // namespace engine::render
