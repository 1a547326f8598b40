#pragma once
// Building blocks of the UI panels: a child node and a text node, queued on the world's
// command queue under a parent.

#include <string>
#include <utility>

#include "engine/ecs/world.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/node.hpp"

namespace client::ui {

template <class... C>
engine::Entity spawn_child(engine::Commands& commands, engine::Entity parent, C... components) {
  engine::Entity child = commands.spawn(std::move(components)...).id();
  commands.entity(parent).add_child(child);
  return child;
}

// Text with the menus' line height (1.2 times the size, the UI's default).
template <class... C>
engine::Entity spawn_text(engine::Commands& commands, engine::Entity parent, engine::ui::Node node,
                          std::string value, engine::ui::FontHandle font, float size,
                          engine::ui::Color color, C... extra) {
  return spawn_child(commands, parent, node,
                     engine::ui::Text{.value = std::move(value), .font = font, .font_size = size},
                     engine::ui::TextColor{color}, std::move(extra)...);
}

inline engine::ui::Node bottom_margin(float pixels) {
  return engine::ui::Node{.margin = engine::ui::UiRect::px(0, 0, 0, pixels)};
}

// `node` kept within its parent's height (a root filling the window), its content scrolling
// (wheel, keyboard focus) instead of leaving the panel's ends beyond the window's edges. Its
// children need `flex_shrink = 0` where they have a height of their own: a capped column would
// shrink them to fit instead.
inline engine::ui::Node scrolling_within_window(engine::ui::Node node) {
  node.max_height = engine::ui::percent(100);
  node.overflow = engine::ui::Overflow::scroll_y();
  return node;
}

}  // namespace client::ui
