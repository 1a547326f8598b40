#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

namespace engine {
class World;
class Condition;
}  // namespace engine

namespace engine::input {

/// A key by its physical position (USB HID usage, as SDL scancodes), whatever the layout prints on
/// it: `KeyW` is the key right of `KeyQ` on any keyboard. Keys not named here keep their code.
enum class KeyCode : std::uint16_t {
  KeyA = 4,
  KeyB,
  KeyC,
  KeyD,
  KeyE,
  KeyF,
  KeyG,
  KeyH,
  KeyI,
  KeyJ,
  KeyK,
  KeyL,
  KeyM,
  KeyN,
  KeyO,
  KeyP,
  KeyQ,
  KeyR,
  KeyS,
  KeyT,
  KeyU,
  KeyV,
  KeyW,
  KeyX,
  KeyY,
  KeyZ,
  Digit1 = 30,
  Digit2,
  Digit3,
  Digit4,
  Digit5,
  Digit6,
  Digit7,
  Digit8,
  Digit9,
  Digit0,
  Enter = 40,
  Escape,
  Backspace,
  Tab,
  Space,
  Minus,
  Equal,
  BracketLeft,
  BracketRight,
  Backslash,
  Semicolon = 51,
  Quote,
  Backquote,
  Comma,
  Period,
  Slash,
  CapsLock,
  F1 = 58,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  PrintScreen = 70,
  ScrollLock,
  Pause,
  Insert,
  Home,
  PageUp,
  Delete,
  End,
  PageDown,
  ArrowRight = 79,
  ArrowLeft,
  ArrowDown,
  ArrowUp,
  NumLock,
  NumpadDivide = 84,
  NumpadMultiply,
  NumpadSubtract,
  NumpadAdd,
  NumpadEnter,
  Numpad1 = 89,
  Numpad2,
  Numpad3,
  Numpad4,
  Numpad5,
  Numpad6,
  Numpad7,
  Numpad8,
  Numpad9,
  Numpad0,
  NumpadDecimal,
  ControlLeft = 224,
  ShiftLeft,
  AltLeft,
  SuperLeft,
  ControlRight,
  ShiftRight,
  AltRight,
  SuperRight,
};

enum class MouseButton : std::uint8_t { Left, Middle, Right, Back, Forward, Other };

enum class GamepadButton : std::uint8_t {
  South,
  East,
  West,
  North,
  Select,
  Mode,
  Start,
  LeftThumb,
  RightThumb,
  LeftShoulder,
  RightShoulder,
  DPadUp,
  DPadDown,
  DPadLeft,
  DPadRight,
  Other,
};

enum class GamepadAxis : std::uint8_t {
  LeftStickX,
  LeftStickY,
  RightStickX,
  RightStickY,
  LeftTrigger,
  RightTrigger
};

/// Resource: which buttons are held, and which went down or up during this frame.
template <class T>
class ButtonInput {
 public:
  void press(T button) {
    if (pressed_.insert(button).second) just_pressed_.insert(button);
  }
  void release(T button) {
    if (pressed_.erase(button) > 0) just_released_.insert(button);
  }
  /// Releases everything held (focus lost: the key-up events will never come).
  void release_all() {
    for (T button : pressed_) just_released_.insert(button);
    pressed_.clear();
  }
  /// Consumes this frame's press of `button`: systems after the one that handled it do not see
  /// it go down (it stays held).
  void clear_just_pressed(T button) { just_pressed_.erase(button); }
  /// Starts a new frame: forgets what went down or up in the last one.
  void clear() {
    just_pressed_.clear();
    just_released_.clear();
  }

  bool pressed(T button) const { return pressed_.contains(button); }
  bool just_pressed(T button) const { return just_pressed_.contains(button); }
  bool just_released(T button) const { return just_released_.contains(button); }
  bool any_pressed(std::initializer_list<T> buttons) const {
    return std::any_of(buttons.begin(), buttons.end(), [&](T b) { return pressed(b); });
  }
  bool any_just_pressed(std::initializer_list<T> buttons) const {
    return std::any_of(buttons.begin(), buttons.end(), [&](T b) { return just_pressed(b); });
  }
  const std::set<T>& get_pressed() const { return pressed_; }
  const std::set<T>& get_just_pressed() const { return just_pressed_; }
  const std::set<T>& get_just_released() const { return just_released_; }

 private:
  std::set<T> pressed_;
  std::set<T> just_pressed_;
  std::set<T> just_released_;
};

enum class ButtonState : std::uint8_t { Pressed, Released };

/// Message per key event; `repeat` marks the keyboard's auto-repeat while held.
struct KeyboardInput {
  KeyCode key;
  ButtonState state;
  bool repeat = false;
};

struct MouseButtonInput {
  MouseButton button;
  ButtonState state;
};

/// Message: raw mouse movement in device units, not affected by cursor grab or acceleration curves.
struct MouseMotion {
  glm::vec2 delta{0.0f};
};

enum class MouseScrollUnit : std::uint8_t { Line, Pixel };

/// Message: wheel movement; notched wheels report lines, touchpads fractions of lines.
struct MouseWheel {
  MouseScrollUnit unit = MouseScrollUnit::Line;
  float x = 0.0f;
  float y = 0.0f;  ///< positive away from the user
};

/// Message: text typed (UTF-8), including the repeats of a held key.
struct TextInput {
  std::string text;
};

/// Message: the cursor moved to `position` (logical pixels from the window's top-left corner).
struct CursorMoved {
  glm::vec2 position{0.0f};
};

/// Resource: the gamepads connected now.
struct Gamepad {
  int id = 0;
  std::string name;
  ButtonInput<GamepadButton> buttons;
  float axes[6] = {};  ///< sticks -1..1 (y down positive), triggers 0..1

  float axis(GamepadAxis a) const { return axes[static_cast<int>(a)]; }
};

struct Gamepads {
  std::vector<Gamepad> pads;

  Gamepad* find(int id) {
    for (Gamepad& pad : pads) {
      if (pad.id == id) return &pad;
    }
    return nullptr;
  }
};

/// Message: a gamepad came or went.
struct GamepadConnection {
  int id = 0;
  bool connected = true;
};

}  // namespace engine::input
