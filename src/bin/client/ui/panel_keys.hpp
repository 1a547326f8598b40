#pragma once
// The single keys that switch the in-game diagnostic panels: they act on a new press, and only
// while the cursor is captured for the game.

#include <string_view>

#include "engine/ecs/world.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/state.hpp"

namespace client::ui {

inline bool panel_key_pressed(const engine::World& world, engine::input::KeyCode key) {
  const auto* keys = world.get_resource<engine::input::ButtonInput<engine::input::KeyCode>>();
  const auto* locked = world.get_resource<CursorLocked>();
  return locked && locked->value && keys && keys->just_pressed(key);
}

// How a switch's log line names its new value.
inline std::string_view on_off(bool value) {
  return value ? "ON" : "OFF";
}

}  // namespace client::ui
