#pragma once
// Parent/child links. Both sides are components kept in step by the world: `ChildOf` on the
// child, `Children` (in insertion order, which is also draw order for UI) on the parent.

#include <algorithm>
#include <vector>

#include "engine/ecs/entity.hpp"

namespace engine {

struct ChildOf {
  Entity parent;
};

struct Children {
  std::vector<Entity> entities;

  auto begin() const { return entities.begin(); }
  auto end() const { return entities.end(); }
  size_t size() const { return entities.size(); }
  bool empty() const { return entities.empty(); }
  Entity operator[](size_t i) const { return entities[i]; }
  bool contains(Entity child) const {
    return std::find(entities.begin(), entities.end(), child) != entities.end();
  }
};

}  // namespace engine
