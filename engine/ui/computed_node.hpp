#pragma once
// What layout gives each UI node, in logical pixels of the window, and the draw order.

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/ecs/entity.hpp"
#include "engine/ui/val.hpp"

namespace engine::ui {

struct Rect {
  glm::vec2 min{0.0f}, max{0.0f};
  bool contains(glm::vec2 p) const {
    return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y;
  }
  bool operator==(const Rect&) const = default;
};

// Written by the layout system (only when it changes).
struct ComputedNode {
  glm::vec2 position{0.0f};  // top-left of the border box, scroll offsets applied
  glm::vec2 size{0.0f};
  Edges padding, border;
  glm::vec2 content_size{0.0f};   // extent of the children inside the padding box
  glm::vec2 scroll{0.0f};         // its children's shift up/left: ScrollPosition, clamped
  std::optional<Rect> clip;       // the area ancestors let it draw in; none: unclipped
  bool visible = true;            // displayed and not hidden by itself or an ancestor
  std::uint32_t stack_index = 0;  // position in the draw order
  bool operator==(const ComputedNode&) const = default;

  Rect rect() const { return {position, position + size}; }
};

// Resource: every displayed UI node in draw order (the last is on top).
struct UiStack {
  std::vector<Entity> entities;
};

}  // namespace engine::ui
