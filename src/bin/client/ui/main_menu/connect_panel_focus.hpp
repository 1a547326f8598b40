#pragma once
// The connect panel's own keyboard focus: Tab and Shift+Tab cycle through the two fields and
// the two buttons, Escape drops the focus, a click on a field focuses it.

#include "engine/ecs/world.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_state.hpp"

namespace client::ui::main_menu {

// Whether keys act on the connect panel: it is shown and the start-up sequence is over, so a
// key that skips the warning or works the settings panel never edits or connects.
bool connect_panel_takes_keys(const engine::World& world);

// The focus after Tab (or Shift+Tab when `backwards`).
FocusedInput next_focus(FocusedInput now, bool backwards);

void handle_input_field_clicks(engine::World& world);

}  // namespace client::ui::main_menu
