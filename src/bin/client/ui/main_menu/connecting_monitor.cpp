/*
 * Turns the age of the attempt and the client's status into a status line or a change of state.
 * Each call judges the attempt afresh; between calls only `saw_connecting` and the status text
 * carry over. Both ways out go through `leave_connecting`, whose recorded target decides whether
 * the clean-up ends the client.
 */
#include "engine/app/app.hpp"
#include "engine/log/log.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_state.hpp"
#include "src/bin/client/ui/main_menu/connecting_screen.hpp"
#include "src/network/client_resources.hpp"

namespace client::ui::main_menu {
namespace {

constexpr std::string_view kLog = "client::ui::main_menu";

void set_status(engine::World& world, std::string_view text) {
  auto progress = world.resource_mut<ConnectionProgress>();
  // Compares through `read()` first, so an unchanged text causes no write to the resource.
  if (progress.read().status_text != text) progress->status_text = text;
}

void fail(engine::World& world, std::string_view error) {
  world.resource_mut<MainMenuInput>()->error_message = std::string(error);
  leave_connecting(world, AppState::MainMenu);
}

}  // namespace

void monitor_connection_state(engine::World& world) {
  const ConnectionProgress& progress = world.resource<ConnectionProgress>();
  double now = world.resource<engine::Time>().elapsed_seconds();
  // Without a start time the attempt has age zero and cannot time out.
  double elapsed = progress.start_time ? now - *progress.start_time : 0.0;

  // The time-out is checked first: a client that connects in the frame that passes the limit
  // is still too late.
  if (progress.start_time && elapsed > progress.timeout_secs) {
    engine::log::warn(kLog, "Connection timed out");
    fail(world, "Connection timed out");
    return;
  }
  const auto* client = world.get_resource<quarvel::network::NetworkClient>();
  if (!client) {
    // During the first second without a client the opening text stays, which spares a quick start
    // a flicker of messages.
    if (elapsed > 1.0) set_status(world, "Initializing connection...");
    return;
  }
  switch (client->status()) {
    case engine::net::ConnectionStatus::Connecting: {
      auto progress_mut = world.resource_mut<ConnectionProgress>();
      if (!progress_mut.read().saw_connecting) progress_mut->saw_connecting = true;
      set_status(world, elapsed > 3.0 ? "Still connecting..." : "Connecting to server...");
      return;
    }
    case engine::net::ConnectionStatus::Connected:
      engine::log::info(kLog, "Successfully connected to server");
      set_status(world, "Connected! Joining game...");
      leave_connecting(world, AppState::InGame);
      return;
    case engine::net::ConnectionStatus::Disconnected:
      // Until this attempt has been seen connecting, a disconnected client is ignored and the
      // time-out still bounds the wait.
      if (!progress.saw_connecting) return;
      engine::log::warn(kLog, "Connection failed - client disconnected");
      fail(world, "Failed to connect to server");
      return;
  }
}

}  // namespace client::ui::main_menu
