#pragma once
// Resource behind the layout system: the layout tree mirroring the UI entities.

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/ecs/entity.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/layout_tree.hpp"

namespace engine::ui {

// A node with its z-index and its place among the nodes being ordered, so that an in-place
// sort keeps nodes of equal z-index in their order. Among the roots `z` is the global z-index
// and `local` the root's own z-index, which orders roots of equal global z-index.
struct ZOrderedNode {
  int z = 0;
  int local = 0;
  std::uint32_t place = 0;
  LayoutId id = kNoLayoutId;
};

struct UiLayoutState {
  LayoutTree tree;
  std::vector<Entity> entity_of;  // by layout id
  std::vector<LayoutId> id_of;    // by entity index
  std::vector<LayoutId> roots;    // in the order their entities were spawned
  // What was last written to each node's ComputedNode (none: not written yet), so unchanged
  // nodes cost no component access.
  std::vector<std::optional<ComputedNode>> written;  // by layout id
  std::uint64_t placed_generation = 0;  // the tree's generation at the last placing pass
  glm::vec2 viewport{-1.0f, -1.0f};
  float scale = 0.0f;
  // The placing pass's working lists, kept between frames: moving UI (name tags over players)
  // is placed every frame.
  struct PassBuffers {
    std::vector<ZOrderedNode> stacking_roots;
    std::vector<Entity> order;
    std::vector<ComputedNode> computed;  // by layout id
    std::vector<bool> displayed;         // by layout id
    std::vector<ZOrderedNode> sort_buffer;
  } pass_buffers;

  LayoutId find(Entity entity) const {
    if (entity.index >= id_of.size()) return kNoLayoutId;
    const LayoutId id = id_of[entity.index];
    return id != kNoLayoutId && entity_of[id] == entity ? id : kNoLayoutId;
  }
};

}  // namespace engine::ui
