#pragma once
// The weapons' view ray from the main camera and their pick of a world object along it: a test
// against object centres, not a physics ray (nothing occludes), and the finiteness checks for what
// the weapons send.

#include <cmath>
#include <limits>
#include <optional>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/ecs/world.hpp"
#include "src/protocol/vector_types.hpp"

namespace client::gameplay {

// The main camera's place and unit axes.
struct View {
  glm::vec3 position;
  glm::vec3 forward;  // its local -Z axis
  glm::vec3 right;    // its local +X axis
};
// The view of the main camera, when there is exactly one.
std::optional<View> main_view(engine::World& world);

// An object centre closer than this to the ray is on it.
inline constexpr float kPickRadius = 0.6f;

struct ObjectPick {
  engine::Entity entity;
  float distance = 0;  // along the ray
};

// Of the world objects whose centre lies within `kPickRadius` of the ray at a distance 0..max
// along it, the nearest; on a tie the first in query order. `direction` has unit length.
std::optional<ObjectPick> pick_object_on_ray(
    engine::World& world, glm::vec3 origin, glm::vec3 direction,
    float max_distance = std::numeric_limits<float>::infinity());

inline bool finite(glm::vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool finite(glm::quat q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

inline quarvel::protocol::Vec3 to_wire(glm::vec3 v) {
  return {v.x, v.y, v.z};
}
inline quarvel::protocol::Quat to_wire(glm::quat q) {
  return {q.x, q.y, q.z, q.w};
}

}  // namespace client::gameplay
