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

// `card` (a column) kept within its parent's height (a root filling the window). Where its
// content is taller, its `scrolling_part` gives up the height: the parts beside it, such as a
// title and a closing button, stay in view.
inline engine::ui::Node within_window(engine::ui::Node card) {
  card.max_height = engine::ui::percent(100);
  return card;
}

// The middle part of a card `within_window`: as tall as its content where the window allows,
// else shorter, its content scrolling (wheel, keyboard focus). Its children need
// `flex_shrink = 0` where they have a height of their own: a capped column would shrink them to
// fit instead.
inline engine::ui::Node scrolling_part(engine::ui::Node node) {
  node.width = engine::ui::percent(100);
  node.flex_shrink = 1;
  node.overflow = engine::ui::Overflow::scroll_y();
  return node;
}

}  // namespace client::ui
