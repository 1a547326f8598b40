#include "engine/physics/pose.hpp"

namespace engine::physics {

namespace {

// Deeper chains are cut here (the hierarchy refuses cycles, but a limit costs nothing).
constexpr int kMaxDepth = 64;

// The world matrix of the parents above `link`, or nothing when there is no link.
std::optional<glm::mat4> parents_matrix(const World& world, const ChildOf* link) {
  if (!link) return std::nullopt;
  glm::mat4 matrix(1.0f);
  for (int depth = 0; link && depth < kMaxDepth; ++depth) {
    const Transform* transform = world.get<Transform>(link->parent);
    if (!transform) break;
    matrix = transform->to_matrix() * matrix;
    link = world.get<ChildOf>(link->parent);
  }
  return matrix;
}

}  // namespace

ScaledPose world_pose(const World& world, const ChildOf* parent, const Transform& local) {
  auto parents = parents_matrix(world, parent);
  if (!parents) return {{local.translation, local.rotation}, local.scale};
  Transform global = Transform::from_matrix(*parents * local.to_matrix());
  return {{global.translation, glm::normalize(global.rotation)}, global.scale};
}

void set_world_pose(World& world, Entity entity, const Pose& pose) {
  Mut<Transform> transform = world.get_mut<Transform>(entity);
  if (!transform) return;
  Transform next = transform.read();
  if (auto parents = parents_matrix(world, world.get<ChildOf>(entity))) {
    Transform world_transform{pose.position, pose.rotation, glm::vec3(1.0f)};
    Transform local = Transform::from_matrix(glm::inverse(*parents) * world_transform.to_matrix());
    next.translation = local.translation;
    next.rotation = glm::normalize(local.rotation);
  } else {
    next.translation = pose.position;
    next.rotation = pose.rotation;
  }
  transform.set_if_neq(next);
}

}  // namespace engine::physics
