#pragma once
// The arithmetic of actions, apart from the world: raw binding values, modifiers, conditions.

#include <span>

#include <glm/vec2.hpp>

#include "engine/input/action.hpp"

namespace engine::input {

// What the device state says about the bindings, summed (sources switched off read zero). A
// button binding counts as down in a frame it went down, even when it came up again.
glm::vec2 binding_value(std::span<const Binding> bindings, const ButtonInput<KeyCode>* keys,
                        const ButtonInput<MouseButton>* mouse, const Gamepads* pads,
                        const ActionSources& sources);

// `value` after the modifiers, in order.
glm::vec2 apply_modifiers(glm::vec2 value, std::span<const Modifier> modifiers);

// Moves `state` on by one frame of `delta_seconds` in which the action's value is `value`.
void advance_action(ActionState& state, const ActionBindings& action, glm::vec2 value,
                    float delta_seconds);

// Hands the starts and ends gathered since the previous fixed step to this one.
void advance_fixed_view(ActionState& state);

}  // namespace engine::input
