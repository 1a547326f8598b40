#pragma once
// Pointer interaction of UI nodes: `Button` nodes get an `Interaction` from the cursor. Only
// the topmost visible node under the cursor (inside its clip) is picked.

#include <optional>

#include <glm/vec2.hpp>

#include "engine/ecs/world.hpp"

namespace engine::ui {

// Marks a node that reports pointer interaction; it gets an `Interaction` if spawned without.
struct Button {};

enum class InteractionState : unsigned char { None, Hovered, Pressed };

// Written only when its value changes, so `Changed<Interaction>` means a new state. Code may
// set it too (a key press acting as a click); the cursor overrides it next frame.
struct Interaction {
  InteractionState state = InteractionState::None;
  static constexpr Interaction none() { return {InteractionState::None}; }
  static constexpr Interaction hovered() { return {InteractionState::Hovered}; }
  static constexpr Interaction pressed() { return {InteractionState::Pressed}; }
  bool operator==(const Interaction&) const = default;
};

// Whether a node stops the pointer from reaching nodes below it. Buttons block by default,
// other nodes let it pass unless they carry `FocusPolicy::Block`.
enum class FocusPolicy : unsigned char { Block, Pass };

// The pointer as the input layer reports it each frame, in logical pixels of the window.
// `read_ui_input` fills it from the window layer; without a window, code (tests) sets it.
struct UiPointer {
  std::optional<glm::vec2> position;  // none while the cursor is outside the window or grabbed
  bool pressed = false;               // the primary (left) button is held
  float wheel_lines = 0.0f;           // vertical wheel this frame, positive away from the user
  bool just_pressed = false;          // went down this frame (also when already up again)
};

// Copies the window's size, scale factor and cursor, the left mouse button and the wheel into
// `UiViewport` and `UiPointer`; does nothing without the window layer's resources.
void read_ui_input(World& world);

// Sets `Interaction` from `UiPointer` (runs in PreUpdate, on the previous frame's layout).
void update_ui_interactions(World& world);
// Scrolls the topmost scrollable node under the cursor by the wheel.
void update_ui_scroll(World& world);
// Scrolls the nearest vertically scrolling ancestor of `entity` just far enough to show the
// node, with the ancestor's padding around it where the content has room (so the first and last
// nodes bring the content's ends into view). `from_top`: as if the content had been at its top
// first (a panel that opens shows its beginning). Works on the last layout; does nothing for a
// node not laid out yet or without such an ancestor.
void scroll_into_view(World& world, Entity entity, bool from_top = false);

// Whether any `Button` is hovered or pressed (for "is the pointer over the UI" decisions).
bool any_button_hovered_or_pressed(const World& world);

}  // namespace engine::ui
