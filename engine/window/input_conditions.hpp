/*
 * Builds run conditions from one button's state, so a system can be made to run only while a
 * button is held or in the frame it went down.
 */
#pragma once

#include <fmt/format.h>

#include "engine/app/condition.hpp"
#include "engine/window/input.hpp"

namespace engine::input {

namespace detail {

template <class T, bool (ButtonInput<T>::*Test)(T) const>
Condition button_condition(T button, const char* name) {
  // With no ButtonInput<T> resource the condition is false. The label carries the button's number:
  // input_pressed(KeyCode::KeyA) is named "input_pressed(4)".
  return Condition(
      [button](const World& world) {
        const ButtonInput<T>* input = world.get_resource<ButtonInput<T>>();
        return input && (input->*Test)(button);
      },
      fmt::format("{}({})", name, static_cast<int>(button)));
}

}  // namespace detail

/// Run condition: `button` went down this frame.
template <class T>
Condition input_just_pressed(T button) {
  return detail::button_condition<T, &ButtonInput<T>::just_pressed>(button, "input_just_pressed");
}

/// Run condition: `button` is held.
template <class T>
Condition input_pressed(T button) {
  return detail::button_condition<T, &ButtonInput<T>::pressed>(button, "input_pressed");
}

}  // namespace engine::input
