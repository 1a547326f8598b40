#pragma once
// When the weapons take clicks and keys: while the cursor is captured, and was already when the
// frame began. A click that captures the cursor (a click into the game, the pause menu's Resume)
// is meant for that and never also fires a weapon.

#include "engine/ecs/world.hpp"

namespace client::gameplay::weapons {

// Resource: `CursorLocked` as it stood when the frame began.
struct CursorLockedAtFrameStart {
  bool value = false;
};

// System, at the start of every frame: notes whether the cursor is captured.
void note_cursor_at_frame_start(engine::World& world);

// The cursor is captured and was when the frame began.
bool weapon_input_allowed(const engine::World& world);

// Resource: whether the left button, while it is down, went down for the weapons: while they
// took clicks, and not as the selector's confirming click. A click that captures the cursor or
// confirms a weapon is held for some frames after the frame it went down in; a weapon that acts
// while the button is held (the cigarette's toke) must not start on it.
struct LeftPressForWeapons {
  bool value = false;
};

// System, after the selector's input: notes whether the left button's press is the weapons'.
void note_left_press_for_weapons(engine::World& world);

// The left button is down and went down for the weapons.
bool left_held_for_weapons(const engine::World& world);

}  // namespace client::gameplay::weapons
