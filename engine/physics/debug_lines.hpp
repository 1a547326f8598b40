#pragma once
// Line segments outlining every collider, for a gizmo pass to draw.

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine::physics {

struct DebugLine {
  glm::vec3 start{0.0f};
  glm::vec3 end{0.0f};
  // Linear RGBA: static green, kinematic blue, dynamic orange, resting dynamic grey.
  glm::vec4 color{1.0f};
};

}  // namespace engine::physics
