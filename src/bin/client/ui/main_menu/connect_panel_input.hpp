#pragma once
// The connect panel's field editor: typing, Backspace, select-all, copy and paste, always at
// the end of the focused field, within the fields' byte limits; Enter validates.

#include <cstddef>

#include "engine/ecs/world.hpp"

namespace client::ui::main_menu {

inline constexpr std::size_t kUsernameLimit = 32;       // bytes
inline constexpr std::size_t kServerAddressLimit = 64;  // bytes

void handle_text_input(engine::World& world);

}  // namespace client::ui::main_menu
