#pragma once
// Placement of entities: `Transform` relative to the parent, `GlobalTransform` in the world,
// recomputed down the hierarchy in PostUpdate.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/ecs/entity.hpp"

namespace engine {

class App;
class World;

struct Transform {
  glm::vec3 translation{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 scale{1.0f};

  static Transform from_xyz(float x, float y, float z) { return {{x, y, z}}; }
  static Transform from_translation(glm::vec3 t) { return {t}; }
  static Transform from_matrix(const glm::mat4& matrix);
  glm::mat4 to_matrix() const;
  // Turned so that -Z (forward) points at `target`, with `up` as close to +Y as it can be.
  Transform looking_at(glm::vec3 target, glm::vec3 up = {0.0f, 1.0f, 0.0f}) const;
  glm::vec3 forward() const { return rotation * glm::vec3(0.0f, 0.0f, -1.0f); }
  glm::vec3 right() const { return rotation * glm::vec3(1.0f, 0.0f, 0.0f); }
  glm::vec3 up() const { return rotation * glm::vec3(0.0f, 1.0f, 0.0f); }
  friend bool operator==(const Transform&, const Transform&) = default;
};

struct GlobalTransform {
  glm::mat4 matrix{1.0f};

  glm::vec3 translation() const { return glm::vec3(matrix[3]); }
  Transform to_transform() const { return Transform::from_matrix(matrix); }
  friend bool operator==(const GlobalTransform&, const GlobalTransform&) = default;
};

// Recomputes every GlobalTransform from the roots down (adding it where missing). A child
// without a Transform ends the propagation of its branch.
void propagate_transforms(World& world);

// Detaches `child` from its parent, keeping where it is in the world.
void remove_parent_in_place(World& world, Entity child);

struct TransformPlugin {
  void build(App& app) const;
};

}  // namespace engine
