#pragma once
// Input actions: what a player means (move, jump) rather than which key went down. An input
// context is a component type on an entity (a player); when it is added, the context's bind
// function spawns its actions, each an entity of its own with bindings, modifiers and a
// condition, and the layer works out every action's value and state once per frame:
//
//   register_input_context<PlayerInput>(app, [](Commands& commands, Entity player) {
//     spawn_action<PlayerInput, Jump>(commands, player,
//                                     {.bindings = {KeyCode::Space, GamepadButton::South}});
//   });
//   if (const ActionState* jump = find_action<Jump>(world, player); jump && jump->fixed.started)
//
// Stick bindings read up as +y (the raw gamepad axes read down as +y).

#include <cstdint>
#include <variant>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/ecs/entity.hpp"
#include "engine/window/input.hpp"

namespace engine::input {

enum class ActionValueType : std::uint8_t { Button, Axis2d };

// Four keys making one 2D axis: `up` +y, `down` -y, `right` +x, `left` -x.
struct KeyAxes {
  KeyCode up;
  KeyCode down;
  KeyCode left;
  KeyCode right;
};
enum class GamepadStick : std::uint8_t { Left, Right };
using Binding = std::variant<KeyCode, MouseButton, GamepadButton, GamepadStick, KeyAxes>;

// Radial: the vector's length is mapped from [lower, upper] onto [0, 1], its direction kept
// (so a diagonal of two keys comes out at length 1). Axial: each axis on its own.
enum class DeadZoneKind : std::uint8_t { Radial, Axial };
struct DeadZone {
  DeadZoneKind kind = DeadZoneKind::Radial;
  float lower = 0.2f;
  float upper = 1.0f;
};
struct Scale {
  glm::vec2 factor{1.0f};
};
struct Negate {
  bool x = true;
  bool y = true;
};
using Modifier = std::variant<DeadZone, Scale, Negate>;

// When an action fires, given whether its value is non-zero ("actuated").
struct Pressed {};      // while actuated
struct JustPressed {};  // in the frame it becomes actuated
struct Held {           // while actuated for at least `seconds`
  float seconds = 0.5f;
};
struct Released {};  // in the frame it stops being actuated
using ActionCondition = std::variant<Pressed, JustPressed, Held, Released>;

// The action's configuration, on its entity. Binding values are summed, then the modifiers
// apply in order.
struct ActionBindings {
  ActionValueType type = ActionValueType::Button;
  std::vector<Binding> bindings;
  std::vector<Modifier> modifiers;
  ActionCondition condition = Pressed{};
};

// An action as one schedule sees it.
struct ActionView {
  glm::vec2 value{0.0f};  // after modifiers; a button's is 0 or 1 in x
  bool fired = false;     // the condition holds
  bool started = false;   // fired, and did not at the previous look
  bool ended = false;     // fired at the previous look, and does not now
};

// Written by the layer: `frame` for frame schedules (updated in PreUpdate), `fixed` for the
// fixed step (updated at its start). A fixed step sees every start and end since the previous
// one, so a key tapped between two steps still starts (and fires) the action once there.
struct ActionState {
  ActionView frame;
  ActionView fixed;
  bool actuated = false;
  float actuated_seconds = 0.0f;
  // Since the last fixed step.
  bool unseen_start = false;
  bool unseen_end = false;
};

// On an action entity: the entity and context type it belongs to.
struct ActionOf {
  Entity context;
  std::uint32_t context_type = 0;
};

// On a context entity: its action entities, of every context type it has.
struct ContextActions {
  std::vector<Entity> actions;
};

// Resource: input sources the layer reads. A source switched off reads as released and
// centred, so its actions end.
struct ActionSources {
  bool keyboard = true;
  bool mouse_buttons = true;
  bool gamepad = true;
  friend bool operator==(const ActionSources&, const ActionSources&) = default;
};

}  // namespace engine::input
