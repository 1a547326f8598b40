#pragma once
// What the connect panel shows of its resources: field texts with caret or selection, focus
// borders of the fields, and the error line.

#include "engine/ecs/world.hpp"

namespace client::ui::main_menu {

void update_input_fields(engine::World& world);
void update_input_field_borders(engine::World& world);
void update_error_message(engine::World& world);

}  // namespace client::ui::main_menu
