#include "engine/transform/transform.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include "engine/app/app.hpp"

namespace engine {

Transform Transform::from_matrix(const glm::mat4& matrix) {
  Transform result;
  glm::vec3 skew;
  glm::vec4 perspective;
  glm::decompose(matrix, result.scale, result.rotation, result.translation, skew, perspective);
  return result;
}

glm::mat4 Transform::to_matrix() const {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), translation) * glm::mat4_cast(rotation);
  return glm::scale(m, scale);
}

Transform Transform::looking_at(glm::vec3 target, glm::vec3 up_hint) const {
  Transform result = *this;
  glm::vec3 direction = target - translation;
  if (glm::length(direction) < 1e-6f) return result;
  result.rotation = glm::quatLookAtRH(glm::normalize(direction), up_hint);
  return result;
}

namespace {

void propagate_down(World& world, Entity entity, const glm::mat4& parent) {
  const Transform* local = world.get<Transform>(entity);
  if (!local) return;
  glm::mat4 global = parent * local->to_matrix();
  world.get_mut<GlobalTransform>(entity).set_if_neq(GlobalTransform{global});
  if (const Children* children = world.get<Children>(entity)) {
    for (Entity child : children->entities) propagate_down(world, child, global);
  }
}

}  // namespace

void propagate_transforms(World& world) {
  // Kept between runs, so a steady frame allocates nothing.
  struct Scratch {
    std::vector<Entity> missing;
    std::vector<Entity> roots;
  };
  Scratch& scratch = world.local<Scratch>();
  scratch.missing.clear();
  for (auto [entity] : world.query<Entity, With<Transform>, Without<GlobalTransform>>()) {
    scratch.missing.push_back(entity);
  }
  for (Entity entity : scratch.missing) world.insert(entity, GlobalTransform{});

  scratch.roots.clear();
  for (auto [entity] : world.query<Entity, With<Transform>, Without<ChildOf>>()) {
    scratch.roots.push_back(entity);
  }
  for (Entity root : scratch.roots) propagate_down(world, root, glm::mat4(1.0f));
}

void remove_parent_in_place(World& world, Entity child) {
  if (const GlobalTransform* global = world.get<GlobalTransform>(child)) {
    if (world.has<Transform>(child)) world.insert(child, global->to_transform());
  }
  world.remove_parent(child);
}

void TransformPlugin::build(App& app) const {
  app.add_systems(PostUpdate, system<propagate_transforms>());
}

}  // namespace engine
