/*
 * Runs the field checks in order and stops at the first failure, so one message shows at a time
 * and the resolver is reached only when both fields have content.
 */
#include "src/bin/client/ui/main_menu/connect_panel_validation.hpp"

#include "engine/text/utf8.hpp"
#include "src/bin/client/ui/field_text.hpp"

namespace client::ui::main_menu {

bool validate_connect_fields(MainMenuInput& input, const ServerAddressResolver& resolver) {
  // Trimming serves the emptiness test only: " Ann " passes and keeps its spaces.
  if (trim_white_space(input.username).empty()) {
    input.error_message = "Username cannot be empty";
    return false;
  }
  // A name from the environment can hold any bytes; the join request carries only UTF-8.
  if (!engine::text::is_valid_utf8(input.username)) {
    input.error_message = "Username must be valid UTF-8";
    return false;
  }
  if (trim_white_space(input.server_address).empty()) {
    input.error_message = "Server address cannot be empty";
    return false;
  }
  auto address = resolve_server_address(input.server_address, resolver);
  if (!address) {
    input.error_message = "Invalid server address or hostname";
    return false;
  }
  // The looked-up text is stored beside the address, which ties the result to the exact input it
  // belongs to.
  input.resolved = ResolvedServerAddress{input.server_address, *address};
  input.connect_requested = true;
  input.error_message.reset();
  return true;
}

bool validate_connect_request(engine::World& world) {
  return validate_connect_fields(*world.resource_mut<MainMenuInput>(),
                                 world.resource<ServerAddressResolver>());
}

}  // namespace client::ui::main_menu
