#pragma once
// The local player's input: its actions for the character controller, mouse look, capturing
// and releasing the cursor, and interacting with the world object in front of it.

#include "engine/app/app.hpp"

namespace client::gameplay::input {

// The local player's input context: adding it gives the entity its move, jump, crouch and
// turn-camera actions.
struct LocalPlayerInput {};

// Makes `LocalPlayerInput` an input context with its bindings.
struct LocalPlayerInputPlugin {
  void build(engine::App& app) const;
};

// Mouse look turns this many radians per unit of motion.
inline constexpr float kMouseSensitivity = 0.003f;
// Mouse look keeps the pitch within this.
inline constexpr float kMaxMousePitch = 1.5f;
// The interaction ray reaches this far.
inline constexpr float kInteractReach = 3.0f;

// Grabs and hides the cursor for mouse look.
void capture_cursor(engine::World& world);
// Frees and shows the cursor.
void release_cursor(engine::World& world);
// Turns the main camera by the mouse's motion while the cursor is captured; motion made while it
// is free is dropped.
void handle_mouse_look(engine::World& world);
// E: asks the server to interact with the world object the view points at.
void handle_interact_input(engine::World& world);

}  // namespace client::gameplay::input
