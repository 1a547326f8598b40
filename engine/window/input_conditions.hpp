#pragma once

#include <fmt/format.h>

#include "engine/app/condition.hpp"
#include "engine/window/input.hpp"

namespace engine::input {

/// Run condition: `button` went down this frame.
template <class T>
Condition input_just_pressed(T button) {
  return Condition(
      [button](const World& world) {
        const ButtonInput<T>* input = world.get_resource<ButtonInput<T>>();
        return input && input->just_pressed(button);
      },
      fmt::format("input_just_pressed({})", static_cast<int>(button)));
}

/// Run condition: `button` is held.
template <class T>
Condition input_pressed(T button) {
  return Condition(
      [button](const World& world) {
        const ButtonInput<T>* input = world.get_resource<ButtonInput<T>>();
        return input && input->pressed(button);
      },
      fmt::format("input_pressed({})", static_cast<int>(button)));
}

}  // namespace engine::input
