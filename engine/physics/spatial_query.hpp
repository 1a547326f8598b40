#pragma once
// What ray and shape casts take and give back.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/ecs/entity.hpp"
#include "engine/physics/components.hpp"

namespace engine::physics {

// Which bodies a query sees: those whose memberships share a bit with `mask`, minus the
// excluded entities. The first few exclusions are held inline, so the filters made every step
// (a character excluding itself, a ray excluding the player) are made and copied without a heap
// allocation.
class QueryFilter {
 public:
  std::uint32_t mask = kAllLayers;

  QueryFilter() = default;
  explicit QueryFilter(std::uint32_t mask) : mask(mask) {}

  QueryFilter& exclude(Entity entity) {
    if (inline_count_ < inline_.size()) {
      inline_[inline_count_++] = entity;
    } else {
      more_.push_back(entity);
    }
    return *this;
  }
  bool accepts(Entity entity, std::uint32_t memberships) const {
    if ((memberships & mask) == 0) return false;
    const auto end = inline_.begin() + inline_count_;
    return std::find(inline_.begin(), end, entity) == end &&
           std::find(more_.begin(), more_.end(), entity) == more_.end();
  }

 private:
  std::array<Entity, 4> inline_{};
  std::uint8_t inline_count_ = 0;
  std::vector<Entity> more_;  // exclusions past the inline ones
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
