#pragma once
// Resource behind the layout system: the layout tree mirroring the UI entities.

#include <vector>

#include <glm/vec2.hpp>

#include "engine/ecs/entity.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/layout_tree.hpp"

namespace engine::ui {

struct UiLayoutState {
  LayoutTree tree;
  std::vector<Entity> entity_of;         // by layout id
  std::vector<LayoutId> id_of;           // by entity index
  std::vector<LayoutId> roots;           // in the order their entities were spawned
  // What was last written to each node's ComputedNode (none: not written yet), so unchanged
  // nodes cost no component access.
  std::vector<std::optional<ComputedNode>> written;  // by layout id
  std::uint64_t placed_generation = 0;  // the tree's generation at the last placing pass
  glm::vec2 viewport{-1.0f, -1.0f};
  float scale = 0.0f;

  LayoutId find(Entity entity) const {
    if (entity.index >= id_of.size()) return kNoLayoutId;
    const LayoutId id = id_of[entity.index];
    return id != kNoLayoutId && entity_of[id] == entity ? id : kNoLayoutId;
  }
};

}  // namespace engine::ui
