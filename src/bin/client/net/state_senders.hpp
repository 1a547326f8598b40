#pragma once
// What the client tells the server continuously: where its player is and what it does (every
// fixed step, unreliable), and whether the game window has focus (when it changes, reliable).
// Both send only once the server has welcomed the client.

#include "engine/ecs/world.hpp"

namespace client::net {

// The window focus last sent, and whether the first focus message has gone out.
struct WindowFocusState {
  bool focused = false;
  bool initial_sent = false;
};

// Sends the local player's `PlayerState`: position, velocity, the camera's yaw and pitch, the
// urination flag and the equipped weapon.
void send_player_position(engine::World& world);
// Sends the window's focus once after the welcome, then each change.
void send_focus_state(engine::World& world);

}  // namespace client::net
