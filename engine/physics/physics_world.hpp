#pragma once
// The physics world: a resource that owns the physics engine's bodies and answers spatial
// queries. Systems of `PhysicsPlugin` keep it in step with the entities; game code only asks it.

#include <memory>
#include <optional>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/physics/collider.hpp"
#include "engine/physics/debug_lines.hpp"
#include "engine/physics/spatial_query.hpp"

namespace engine::physics {

class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(PhysicsWorld&&) noexcept;
  PhysicsWorld& operator=(PhysicsWorld&&) noexcept;

  // The first body along the ray within `max_distance`. A solid ray that starts inside a convex
  // body hits it at distance 0; otherwise bodies are hit only from outside. Triangle meshes have
  // no inside. A zero direction hits nothing.
  std::optional<CastHit> cast_ray(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                  bool solid, const QueryFilter& filter = {}) const;

  // The first body that `shape` (convex, or a compound of convex parts), turned by `rotation`,
  // meets when moved from `origin` along `direction` for up to `max_distance`. A shape that
  // already overlaps a body and moves further into it hits at distance 0; one that moves out
  // of it passes.
  std::optional<CastHit> cast_shape(const Collider& shape, glm::vec3 origin, glm::quat rotation,
                                    glm::vec3 direction, float max_distance,
                                    const QueryFilter& filter = {}) const;

  // The contacts of `shape` placed at `position` with every body it overlaps or comes within
  // `max_gap` of: one per face of a body it touches (its deepest point there).
  std::vector<ShapeContact> shape_contacts(const Collider& shape, glm::vec3 position,
                                           glm::quat rotation, const QueryFilter& filter = {},
                                           float max_gap = 0.0f) const;
  // The same into `found` (cleared first), whose storage is reused.
  void shape_contacts(const Collider& shape, glm::vec3 position, glm::quat rotation,
                      const QueryFilter& filter, float max_gap,
                      std::vector<ShapeContact>& found) const;

  // The outline of every body's collider as the last step left it.
  std::vector<DebugLine> debug_lines() const;

  size_t body_count() const;

  struct Impl;
  Impl& impl() { return *impl_; }
  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine::physics
