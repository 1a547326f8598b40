#pragma once
// What ray and shape casts take and give back.

#include <algorithm>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/ecs/entity.hpp"
#include "engine/physics/components.hpp"

namespace engine::physics {

// Which bodies a query sees: those whose memberships share a bit with `mask`, minus `excluded`.
struct QueryFilter {
  std::uint32_t mask = kAllLayers;
  std::vector<Entity> excluded;

  QueryFilter& exclude(Entity entity) {
    excluded.push_back(entity);
    return *this;
  }
  bool accepts(Entity entity, std::uint32_t memberships) const {
    return (memberships & mask) != 0 &&
           std::find(excluded.begin(), excluded.end(), entity) == excluded.end();
  }
};

// The first body a ray or a moving shape meets. `distance` runs along the cast's unit
// direction; `point` lies on the hit body's surface; `normal` is that surface's outward normal
// there (zero for a solid ray that starts inside a body).
struct CastHit {
  Entity entity;
  float distance = 0.0f;
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
};

// Where a shape placed in the world touches or overlaps a body: `normal` is the direction that
// moves the shape out of the body, `depth` how far it must move (negative: the gap).
struct ShapeContact {
  Entity entity;
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  float depth = 0.0f;
};

}  // namespace engine::physics
