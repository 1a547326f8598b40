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

}  // namespace client::gameplay::weapons
