#pragma once
// The connect panel's request turned into a connection attempt: the typed address resolved to
// one socket address, the login saved, the pending connection filled, and `Connecting` entered.

#include <optional>
#include <string>

#include "engine/ecs/world.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_state.hpp"

namespace client {

// The connect panel's first fields: `username` or, when none is given, the default player name.
ui::main_menu::MainMenuInput initial_main_menu_input(std::string server_address,
                                                     std::optional<std::string> username);

// Consumes a raised request (one resolution at most, none when the panel's validation already
// resolved the same text). An unusable address puts the reason on the panel's error line.
void check_connection_request(engine::World& world);

}  // namespace client
