#pragma once
// The physics engine's side of a collider; only the physics module's sources see it.

#include <memory>

#include <btBulletCollisionCommon.h>

#include "engine/physics/collider.hpp"

namespace engine::physics::detail {

struct NativeShape {
  // Triangle meshes read their vertices and indices in place from the collider's description.
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  std::unique_ptr<btCollisionShape> shape;
};

// Builds the engine shape of a description whose parts already have theirs.
NativeShape build_native_shape(const ColliderShape& shape);

inline btVector3 to_bt(glm::vec3 v) {
  return {v.x, v.y, v.z};
}
inline glm::vec3 to_glm(const btVector3& v) {
  return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}
inline btQuaternion to_bt(glm::quat q) {
  return {q.x, q.y, q.z, q.w};
}
inline glm::quat to_glm(const btQuaternion& q) {
  return {static_cast<float>(q.w()), static_cast<float>(q.x()), static_cast<float>(q.y()),
          static_cast<float>(q.z())};
}
inline btTransform to_bt(glm::vec3 position, glm::quat rotation) {
  return btTransform(to_bt(rotation), to_bt(position));
}

}  // namespace engine::physics::detail
