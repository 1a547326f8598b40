#pragma once
// Run conditions of the game's schedule: who has the mouse, and which input systems may run
// while the chat or the spawn menu is open.

#include "engine/app/condition.hpp"

namespace client {

// `CursorLocked` is set: the cursor is captured for mouse look.
bool cursor_is_locked(const engine::World& world);
// The physics gun holds an object.
bool physgun_holding_object(const engine::World& world);

// A left click captures the cursor unless it was meant for a UI button or for the physics gun
// that holds an object, or the cursor is captured already; tested in that order.
engine::Condition cursor_capture_condition();
// Gameplay input (interact, tool gun, camera, cigarette) waits while the spawn menu or the chat
// is open.
engine::Condition gameplay_input_condition();
// The physics gun's input: gameplay input allowed and the physics gun equipped.
engine::Condition physgun_input_condition();

}  // namespace client
