#pragma once
// The colours the spawn menu's parts share.

#include "engine/ui/color.hpp"
#include "engine/ui/interaction.hpp"
#include "src/bin/client/ui/palette.hpp"

namespace client::ui::spawnmenu::look {

using engine::ui::Color;

// Headings and hints.
inline Color dim_text() {
  return Color::srgb(0.388f, 0.388f, 0.4f);
}
// Item buttons and tool rows: idle, hovered, pressed.
inline Color item() {
  return palette::button();
}
inline Color item_hovered() {
  return Color::srgb(0.32f, 0.32f, 0.33f);
}
inline Color item_pressed() {
  return palette::accent();
}
// A hovered tab or context-menu option.
inline Color faint_highlight() {
  return Color::srgba(1.0f, 1.0f, 1.0f, 0.1f);
}

// The colour of a button in `state`.
inline Color by_state(engine::ui::InteractionState state, Color idle, Color hovered,
                      Color pressed) {
  switch (state) {
    case engine::ui::InteractionState::Hovered:
      return hovered;
    case engine::ui::InteractionState::Pressed:
      return pressed;
    case engine::ui::InteractionState::None:
      break;
  }
  return idle;
}

}  // namespace client::ui::spawnmenu::look
