#pragma once
// Where a body's entity stands in the world, through its parents' transforms.

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/ecs/world.hpp"
#include "engine/transform/transform.hpp"

namespace engine::physics {

// A body's placement.
struct Pose {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  friend bool operator==(const Pose&, const Pose&) = default;
};

// A body's placement and the scale its collider is stretched by.
struct ScaledPose {
  Pose pose;
  glm::vec3 scale{1.0f};
};

// The world placement and scale of an entity whose own transform is `local` and whose link to
// its parent is `parent` (null for none).
ScaledPose world_pose(const World& world, const ChildOf* parent, const Transform& local);

// Writes the world placement `pose` into the entity's transform, relative to its parents,
// keeping its scale. Marks the transform changed only when it does change.
void set_world_pose(World& world, Entity entity, const Pose& pose);

}  // namespace engine::physics
