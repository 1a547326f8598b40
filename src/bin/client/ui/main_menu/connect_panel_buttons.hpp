#pragma once
// The connect panel's buttons: focus borders, keyboard presses, and the Connect button.

#include "engine/ecs/world.hpp"

namespace client::ui::main_menu {

// Draws the focus border on the focused button; Enter or Space presses it.
void handle_main_menu_button_focus(engine::World& world);
// Hover and press colours of Connect; a press runs the validation that raises the request.
void handle_connect_button(engine::World& world);

}  // namespace client::ui::main_menu
