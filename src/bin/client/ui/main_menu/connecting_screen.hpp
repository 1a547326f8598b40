#pragma once
// The overlay shown while connecting: a pulsing spinner, a status line that follows the
// attempt, and Cancel. It enters the game once the client is connected and returns to the menu,
// with the reason on the connect panel's error line, on failure, time-out or Cancel.

#include <optional>
#include <string>

#include "engine/ecs/world.hpp"
#include "src/bin/client/app_state.hpp"

namespace client::ui::main_menu {

// Resource for the whole run; every opening of the screen starts a fresh attempt.
struct ConnectionProgress {
  std::optional<double> start_time;  // clock seconds when the screen opened
  std::string status_text = "Connecting...";
  double timeout_secs = 10.0;
  // The client was seen connecting during this attempt; only then does a disconnected client
  // count as a failure (an older one may still be waiting for its removal).
  bool saw_connecting = false;
  // The state this screen asked for last, so its clean-up knows where the way leads.
  std::optional<AppState> requested_state;
};

struct ConnectingScreen {};
// The screen's own 2D camera: the menu's camera is gone and the game's does not exist yet.
struct ConnectingCamera {};
struct ConnectingSpinner {};
struct ConnectingStatusText {};
struct ConnectingCancelButton {};

void spawn_connecting_screen(engine::World& world);
// Watches the attempt: time-out, the client's status, the status line's text.
void monitor_connection_state(engine::World& world);
void update_connecting_status(engine::World& world);
void animate_connecting_spinner(engine::World& world);
void handle_connecting_cancel_button(engine::World& world);
// Despawns the overlay; on the way back to the menu it ends a client that is still active.
void cleanup_connecting_screen(engine::World& world);

// Requests `next` and records it for the clean-up.
void leave_connecting(engine::World& world, AppState next);

}  // namespace client::ui::main_menu
