#pragma once
// The colours the menu screens and the in-game panels share.

#include "engine/ui/color.hpp"

namespace client::ui::palette {

using engine::ui::Color;

// Primary buttons, focus borders and selected text.
inline Color accent() {
  return Color::srgb(0.039f, 0.518f, 1.0f);
}
inline Color accent_hovered() {
  return Color::srgb(0.2f, 0.6f, 1.0f);
}
inline Color accent_pressed() {
  return Color::srgb(0.0f, 0.4f, 0.85f);
}
inline Color panel() {
  return Color::srgb(0.173f, 0.173f, 0.18f);
}
inline Color button() {
  return Color::srgb(0.227f, 0.227f, 0.235f);
}
inline Color button_hovered() {
  return Color::srgb(0.28f, 0.28f, 0.29f);
}
inline Color button_pressed() {
  return Color::srgb(0.18f, 0.18f, 0.19f);
}
// Text fields and list boxes.
inline Color field() {
  return Color::srgb(0.11f, 0.11f, 0.118f);
}
inline Color field_border() {
  return Color::srgb(0.329f, 0.329f, 0.345f);
}
inline Color muted_text() {
  return Color::srgb(0.557f, 0.557f, 0.576f);
}
inline Color error_text() {
  return Color::srgb(1.0f, 0.271f, 0.227f);
}

}  // namespace client::ui::palette
