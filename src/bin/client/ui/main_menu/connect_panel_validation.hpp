#pragma once
// The check that Connect and Enter run before a connect request is raised.

#include "engine/ecs/world.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_state.hpp"
#include "src/bin/client/ui/main_menu/server_address.hpp"

namespace client::ui::main_menu {

// Refuses an empty (all white space) or non-UTF-8 user name, an empty address and an address
// that neither parses nor resolves, with the reason on the error line. Accepted: the request is
// raised with the address the one lookup found, and the error line is cleared.
bool validate_connect_fields(MainMenuInput& input, const ServerAddressResolver& resolver);

// The same on the world's `MainMenuInput` with its `ServerAddressResolver`.
bool validate_connect_request(engine::World& world);

}  // namespace client::ui::main_menu
