#pragma once
// The clipboard the UI's text fields copy to and paste from.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/window/clipboard.hpp"

namespace client::ui {

// Resource: the system clipboard by default, a plain string in tests.
struct UiClipboard {
  std::function<std::optional<std::string>()> read = engine::window::clipboard_text;
  std::function<bool(std::string_view)> write = engine::window::set_clipboard_text;
};

}  // namespace client::ui
