/*
 * Keeps world placements in step with local ones. Each PostUpdate, propagate_transforms first
 * gives entities that lack it a GlobalTransform, then walks from the parentless roots, passing
 * each computed world matrix down through propagate_down. Decomposing goes the other way, turning
 * a world matrix back into a Transform when a child is detached in place.
 */
#include "engine/transform/transform.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include "engine/app/app.hpp"

namespace engine {

// Skew and perspective are discarded, so a sheared matrix does not survive the round trip through
// to_matrix.
Transform Transform::from_matrix(const glm::mat4& matrix) {
  Transform result;
  glm::vec3 skew;
  glm::vec4 perspective;
  glm::decompose(matrix, result.scale, result.rotation, result.translation, skew, perspective);
  return result;
}

glm::mat4 Transform::to_matrix() const {
  // Translation times rotation times scale, without multiplying by the zeros and ones.
  glm::mat4 m = glm::mat4_cast(rotation);
  m[0] *= scale.x;
  m[1] *= scale.y;
  m[2] *= scale.z;
  m[3] = glm::vec4(translation, 1.0f);
  return m;
}

Transform Transform::looking_at(glm::vec3 target, glm::vec3 up_hint) const {
  Transform result = *this;
  glm::vec3 direction = target - translation;
  // A target at the entity's own position gives no direction, and normalizing a zero vector would
  // yield NaN, so the rotation stays.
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
  auto& missing = world.local<std::vector<Entity>>();
  missing.clear();
  // Collected first and inserted afterwards, because an insert moves the entity to another table
  // while the query is still walking them.
  for (auto [entity] : world.query<Entity, With<Transform>, Without<GlobalTransform>>()) {
    missing.push_back(entity);
  }
  for (Entity entity : missing) world.insert(entity, GlobalTransform{});

  // Roots straight from their tables; their children, in other tables, looked up.
  for (auto [local, global, children] :
       world.query<const Transform, GlobalTransform, Opt<const Children>, Without<ChildOf>>()) {
    const glm::mat4 matrix = local.to_matrix();
    global.set_if_neq(GlobalTransform{matrix});
    if (!children) continue;
    for (Entity child : children->entities) propagate_down(world, child, matrix);
  }
}

void remove_parent_in_place(World& world, Entity child) {
  // With no parent, local and world placement coincide, so the last propagated matrix becomes the
  // new Transform.
  if (const GlobalTransform* global = world.get<GlobalTransform>(child)) {
    if (world.has<Transform>(child)) world.insert(child, global->to_transform());
  }
  world.remove_parent(child);
}

void TransformPlugin::build(App& app) const {
  app.add_systems(PostUpdate, system<propagate_transforms>());
}

}  // namespace engine
