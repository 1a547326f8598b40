/*
 * Turns raw input into action states in three steps: binding_value sums what the bound devices
 * read, apply_modifiers reshapes the sum, and advance_action derives this frame's value, timer and
 * start or end from it. advance_fixed_view then copies the result for the fixed step, adding
 * starts and ends gathered since the previous one. ActionState carries the memory between calls,
 * so advance_action should run once per frame.
 */
#include "engine/input/action_value.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace engine::input {
namespace {

// Counting just_pressed as well keeps a key that went down and up within one frame from being
// missed. A null input reads as released.
template <class T>
bool down(const ButtonInput<T>* input, T button) {
  return input && (input->pressed(button) || input->just_pressed(button));
}

// A stick of every connected pad, up as +y.
glm::vec2 stick_value(const Gamepads* pads, GamepadStick stick) {
  glm::vec2 sum{0.0f};
  if (!pads) return sum;
  const auto x = stick == GamepadStick::Left ? GamepadAxis::LeftStickX : GamepadAxis::RightStickX;
  const auto y = stick == GamepadStick::Left ? GamepadAxis::LeftStickY : GamepadAxis::RightStickY;
  for (const Gamepad& pad : pads->pads) sum += glm::vec2(pad.axis(x), -pad.axis(y));
  return sum;
}

bool pad_button_down(const Gamepads* pads, GamepadButton button) {
  if (!pads) return false;
  return std::any_of(pads->pads.begin(), pads->pads.end(),
                     [&](const Gamepad& pad) { return down(&pad.buttons, button); });
}

// Maps `length` from [lower, upper] onto [0, 1].
float dead_zone(float length, const DeadZone& zone) {
  // An empty or reversed range would divide by zero or flip the scale, so it becomes a plain step
  // at `lower`.
  if (!(zone.upper > zone.lower)) return length > zone.lower ? 1.0f : 0.0f;
  // With lower 0.2 and upper 1.0, a length of 0.6 gives 0.5; anything up to 0.2 gives 0.
  return std::clamp((length - zone.lower) / (zone.upper - zone.lower), 0.0f, 1.0f);
}

float axial_dead_zone(float axis, const DeadZone& zone) {
  // The dead zone works on magnitudes, so the sign is put back afterwards: -0.6 becomes -0.5 with
  // the default zone.
  return std::copysign(dead_zone(std::abs(axis), zone), axis);
}

bool condition_holds(const ActionCondition& condition, bool actuated, bool was_actuated,
                     float actuated_seconds) {
  struct Visitor {
    bool actuated, was_actuated;
    float seconds;
    bool operator()(const Pressed&) const { return actuated; }
    bool operator()(const JustPressed&) const { return actuated && !was_actuated; }
    bool operator()(const Held& held) const { return actuated && seconds >= held.seconds; }
    bool operator()(const Released&) const { return !actuated && was_actuated; }
  };
  return std::visit(Visitor{actuated, was_actuated, actuated_seconds}, condition);
}

}  // namespace

glm::vec2 binding_value(std::span<const Binding> bindings, const ButtonInput<KeyCode>* keys,
                        const ButtonInput<MouseButton>* mouse, const Gamepads* pads,
                        const ActionSources& sources) {
  // A null source reads as released or centred, so switching one off needs no further case below.
  if (!sources.keyboard) keys = nullptr;
  if (!sources.mouse_buttons) mouse = nullptr;
  if (!sources.gamepad) pads = nullptr;
  struct Visitor {
    const ButtonInput<KeyCode>* keys;
    const ButtonInput<MouseButton>* mouse;
    const Gamepads* pads;
    glm::vec2 operator()(KeyCode key) const { return {down(keys, key) ? 1.0f : 0.0f, 0.0f}; }
    glm::vec2 operator()(MouseButton button) const {
      return {down(mouse, button) ? 1.0f : 0.0f, 0.0f};
    }
    glm::vec2 operator()(GamepadButton button) const {
      return {pad_button_down(pads, button) ? 1.0f : 0.0f, 0.0f};
    }
    glm::vec2 operator()(GamepadStick stick) const { return stick_value(pads, stick); }
    glm::vec2 operator()(const KeyAxes& axes) const {
      auto key = [&](KeyCode code) { return down(keys, code) ? 1.0f : 0.0f; };
      // Opposite keys held together cancel to 0.
      return {key(axes.right) - key(axes.left), key(axes.up) - key(axes.down)};
    }
  };
  glm::vec2 sum{0.0f};
  for (const Binding& binding : bindings) sum += std::visit(Visitor{keys, mouse, pads}, binding);
  return sum;
}

glm::vec2 apply_modifiers(glm::vec2 value, std::span<const Modifier> modifiers) {
  struct Visitor {
    glm::vec2 value;
    glm::vec2 operator()(const DeadZone& zone) const {
      if (zone.kind == DeadZoneKind::Axial) {
        return {axial_dead_zone(value.x, zone), axial_dead_zone(value.y, zone)};
      }
      float length = glm::length(value);
      // A zero vector has no direction, and dividing by its length would yield NaN.
      if (!(length > 0.0f)) return glm::vec2(0.0f);
      // Keys right and up give (1, 1) with length 1.41, which the default zone caps at 1, leaving
      // about (0.71, 0.71).
      return value / length * dead_zone(length, zone);
    }
    glm::vec2 operator()(const Scale& scale) const { return value * scale.factor; }
    glm::vec2 operator()(const Negate& negate) const {
      return {negate.x ? -value.x : value.x, negate.y ? -value.y : value.y};
    }
  };
  // Each modifier receives the previous one's result, so a Scale before a DeadZone changes what
  // the zone cuts off, while one after it does not.
  for (const Modifier& modifier : modifiers) value = std::visit(Visitor{value}, modifier);
  return value;
}

void advance_action(ActionState& state, const ActionBindings& action, glm::vec2 value,
                    float delta_seconds) {
  if (action.type == ActionValueType::Button) {
    // Uses the length, capped at 1, so two bound keys held together sum to 2 but still read 1.
    value = {std::min(glm::length(value), 1.0f), 0.0f};
  }
  const bool actuated = value != glm::vec2(0.0f);
  const bool was_actuated = state.actuated;
  // The timer starts at 0 in the frame of actuation. With frames of 0.25 s, Held at 0.5 s fires in
  // the third frame, after 0, 0.25 and 0.5.
  state.actuated_seconds =
      actuated ? (was_actuated ? state.actuated_seconds + delta_seconds : 0.0f) : 0.0f;
  state.actuated = actuated;
  const bool fired =
      condition_holds(action.condition, actuated, was_actuated, state.actuated_seconds);
  ActionView& frame = state.frame;
  // Both edges compare with the previous frame's `fired`, so they must be worked out before it is
  // overwritten.
  frame.started = fired && !frame.fired;
  frame.ended = !fired && frame.fired;
  frame.fired = fired;
  frame.value = value;
  // Kept until a fixed step collects them, as several frames may pass in between.
  state.unseen_start = state.unseen_start || frame.started;
  state.unseen_end = state.unseen_end || frame.ended;
}

void advance_fixed_view(ActionState& state) {
  ActionView& fixed = state.fixed;
  fixed.value = state.frame.value;
  fixed.started = state.unseen_start;
  fixed.ended = state.unseen_end;
  // After a tap between two steps the frame view no longer fires, yet this step reports fired,
  // started and ended together.
  fixed.fired = state.frame.fired || state.unseen_start;
  // Cleared so that a second fixed step in the same frame does not see the same start or end
  // again.
  state.unseen_start = false;
  state.unseen_end = false;
}

}  // namespace engine::input
