#pragma once
// The connect panel's field editor: typing, Backspace, select-all, copy and paste, always at
// the end of the focused field, within the fields' byte limits; Enter validates.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/ecs/world.hpp"
#include "engine/window/clipboard.hpp"

namespace client::ui::main_menu {

inline constexpr std::size_t kUsernameLimit = 32;       // bytes
inline constexpr std::size_t kServerAddressLimit = 64;  // bytes

// Resource: the clipboard the editor copies to and pastes from; the system clipboard by
// default, a plain string in tests.
struct MenuClipboard {
  std::function<std::optional<std::string>()> read = engine::window::clipboard_text;
  std::function<bool(std::string_view)> write = engine::window::set_clipboard_text;
};

void handle_text_input(engine::World& world);

}  // namespace client::ui::main_menu
