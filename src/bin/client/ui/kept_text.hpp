#pragma once
// Diagnostic panels rebuild their text every frame into a buffer they keep; this copies it into
// the text node when it differs, with room to spare, so a text that grows by a few characters (a
// count reaching another digit) does not allocate again.

#include <cstddef>
#include <string>

#include "engine/ecs/mut.hpp"
#include "engine/ui/components.hpp"

namespace client::ui {

inline constexpr std::size_t kPanelTextRoom = 2048;

// The panel's buffer, cleared, with its room.
inline std::string& cleared_panel_text(std::string& buffer) {
  buffer.clear();
  if (buffer.capacity() < kPanelTextRoom) buffer.reserve(kPanelTextRoom);
  return buffer;
}

inline void write_panel_text(engine::Mut<engine::ui::Text>& shown, const std::string& text) {
  if (shown.read().value == text) return;
  std::string& value = shown->value;
  if (value.capacity() < kPanelTextRoom) value.reserve(kPanelTextRoom);
  value = text;
}

}  // namespace client::ui
