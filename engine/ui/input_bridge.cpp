/*
 * Turns the window layer's state into the viewport and pointer resources that the UI works from.
 * Without a window both stay as they were; missing mouse buttons or wheel messages only leave
 * their pointer fields at the defaults.
 */
#include "engine/ecs/messages.hpp"
#include "engine/ui/viewport.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"

namespace engine::ui {
namespace {
// A wheel reporting pixels (touchpads) counts this many per line.
constexpr float kPixelsPerLine = 20.0f;
}  // namespace

void read_ui_input(World& world) {
  const window::Window* window = world.get_resource<window::Window>();
  if (!window) return;
  UiViewport viewport = world.resource<UiViewport>();
  viewport.physical_size = {float(window->physical_width), float(window->physical_height)};
  viewport.scale_factor = window->scale_factor;
  viewport.scale_factor_override = window->scale_factor_override;
  // Written through a compared copy, so an unchanged window does not mark the viewport as changed.
  world.resource_mut<UiViewport>().set_if_neq(viewport);

  // Starts from defaults on each call, so the wheel amount does not carry over.
  UiPointer pointer;
  // A locked cursor steers the camera, not the UI.
  if (window->cursor_grab != window::CursorGrabMode::Locked) pointer.position = window->cursor_position;
  if (const auto* mouse = world.get_resource<input::ButtonInput<input::MouseButton>>()) {
    pointer.pressed = mouse->pressed(input::MouseButton::Left);
    pointer.just_pressed = mouse->just_pressed(input::MouseButton::Left);
  }
  // Messages add up: one line plus 30 pixels gives 1 + 30 / 20 = 2.5 lines.
  if (world.contains_resource<Messages<input::MouseWheel>>()) {
    for (const input::MouseWheel& wheel : world.read_messages<input::MouseWheel>())
      pointer.wheel_lines +=
          wheel.unit == input::MouseScrollUnit::Line ? wheel.y : wheel.y / kPixelsPerLine;
  }
  *world.resource_mut<UiPointer>() = pointer;
}

}  // namespace engine::ui
