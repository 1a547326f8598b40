/*
 * Decides when the weapons may act on the mouse and keys, with two flags kept as resources. One
 * samples the cursor's capture at the start of the frame, the other remembers whether the current
 * left press began while weapon input was allowed.
 */
#include "src/bin/client/gameplay/weapon_input.hpp"

#include "engine/window/input.hpp"
#include "src/bin/client/conditions.hpp"

namespace client::gameplay::weapons {

void note_cursor_at_frame_start(engine::World& world) {
  const bool locked = cursor_is_locked(world);
  auto noted = world.resource_mut<CursorLockedAtFrameStart>();
  if (noted.read().value != locked) noted->value = locked;
}

bool weapon_input_allowed(const engine::World& world) {
  const auto* noted = world.get_resource<CursorLockedAtFrameStart>();
  return cursor_is_locked(world) && noted && noted->value;
}

void note_left_press_for_weapons(engine::World& world) {
  using engine::input::MouseButton;
  const auto* mouse = world.get_resource<engine::input::ButtonInput<MouseButton>>();
  bool press = world.resource<LeftPressForWeapons>().value;
  // A press is judged once, on the frame it goes down, and keeps that verdict until release clears
  // it. A click whose just-pressed mark the selector has cleared therefore stays false for as long
  // as it is held.
  if (!mouse || !mouse->pressed(MouseButton::Left))
    press = false;
  else if (mouse->just_pressed(MouseButton::Left))
    press = weapon_input_allowed(world);
  if (press != world.resource<LeftPressForWeapons>().value)
    world.resource_mut<LeftPressForWeapons>()->value = press;
}

bool left_held_for_weapons(const engine::World& world) {
  const auto* press = world.get_resource<LeftPressForWeapons>();
  return press && press->value;
}

}  // namespace client::gameplay::weapons
