#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine::window {

/// The system clipboard's text; nothing when it holds no text or there is no window system.
std::optional<std::string> clipboard_text();

/// Puts `text` on the system clipboard; false when the window system refuses.
bool set_clipboard_text(std::string_view text);

}  // namespace engine::window
