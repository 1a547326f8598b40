/*
 * Turns the connect panel's raised flag into a pending connection and a change to Connecting, or
 * into an error text on the panel. The panel's input is the starting point, and the address,
 * client id and player name are stored before the new state is asked for.
 */
#include "src/bin/client/connection_request.hpp"

#include "engine/app/app.hpp"
#include "engine/log/log.hpp"
#include "src/bin/client/app_state.hpp"
#include "src/bin/client/client_id.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/field_text.hpp"
#include "src/bin/client/ui/main_menu/server_address.hpp"
#include "src/network/client_resources.hpp"

namespace client {
namespace {

using ui::main_menu::MainMenuInput;

std::optional<engine::net::Address> requested_address(const MainMenuInput& input,
                                                      const engine::World& world) {
  // The stored result counts only while its text equals the field; an address edited after
  // validation is resolved again.
  if (input.resolved && input.resolved->text == input.server_address)
    return input.resolved->address;
  return ui::main_menu::resolve_server_address(
      input.server_address, world.resource<ui::main_menu::ServerAddressResolver>());
}

}  // namespace

MainMenuInput initial_main_menu_input(std::string server_address,
                                      std::optional<std::string> username) {
  MainMenuInput input;
  // Only an absent name gets the default; a given but empty one is kept as it is.
  input.username = username ? std::move(*username) : default_player_name();
  input.server_address = std::move(server_address);
  return input;
}

void check_connection_request(engine::World& world) {
  auto input = world.resource_mut<MainMenuInput>();
  if (!input.read().connect_requested) return;

  if (auto address = requested_address(input.read(), world)) {
    // The trimmed name is used for both the game and the saved login, while the address is saved
    // as typed, not as resolved.
    std::string name(ui::trim_white_space(input.read().username));
    auto state = world.resource_mut<ClientState>();
    state->player_name = name;
    state->status_text = "Connecting to server...";
    save_login_data(LoginData{name, input.read().server_address});

    auto pending = world.resource_mut<quarvel::network::PendingConnection>();
    pending->server_addr = *address;
    pending->client_id = world.resource<ClientId>().value;
    world.resource_mut<engine::NextState<AppState>>()->set(AppState::Connecting);
    engine::log::info("client::connection_request", "Connecting to {} (resolved: {}) as {}",
                      input.read().server_address, address->to_string(), name);
  } else {
    input->error_message = "Invalid server address or DNS lookup failed";
  }
  // Cleared on success and failure alike: a flag left up would repeat the lookup every frame.
  // Dropping the stored result makes the next request resolve afresh, even for the same text.
  input->connect_requested = false;
  input->resolved.reset();
}

}  // namespace client
