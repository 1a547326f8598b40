/*
 * Small world queries and the run conditions composed from them, which the game's schedule
 * attaches to its input systems. Each query treats an absent resource as false, so the conditions
 * can be evaluated before the game has created its state.
 */
#include "src/bin/client/conditions.hpp"

#include "engine/window/input_conditions.hpp"
#include "src/bin/client/gameplay/physgun_state.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/chat/chat_state.hpp"
#include "src/bin/client/ui/hud/hud.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu_state.hpp"

namespace client {

bool cursor_is_locked(const engine::World& world) {
  const CursorLocked* locked = world.get_resource<CursorLocked>();
  return locked && locked->value;
}

bool physgun_holding_object(const engine::World& world) {
  const auto* physgun = world.get_resource<gameplay::physgun::PhysgunState>();
  return physgun && physgun->held_object.has_value();
}

engine::Condition cursor_capture_condition() {
  // Once the cursor is captured the last test fails, so capture_cursor runs for the capturing
  // click and not for the clicks that follow it.
  return engine::input::input_just_pressed(engine::input::MouseButton::Left) &&
         !engine::condition<ui::hud::any_button_hovered>() &&
         !engine::condition<physgun_holding_object>() && !engine::condition<cursor_is_locked>();
}

engine::Condition gameplay_input_condition() {
  return !engine::condition<ui::spawnmenu::spawn_menu_open>() &&
         !engine::condition<ui::chat::chat_is_open>();
}

engine::Condition physgun_input_condition() {
  // Building on gameplay_input_condition means that a new reason to hold back input, added there,
  // holds for the physics gun too.
  return gameplay_input_condition() && engine::condition<gameplay::weapons::is_physgun_equipped>();
}

}  // namespace client
