/*
 * Translates SDL events into the input and window state that the rest of the app reads. In each
 * frame begin_input_frame first forgets the last frame's presses and releases, then
 * handle_sdl_event takes the events one by one and passes window events on to handle_window_event.
 * Resources in the World hold the current state, while messages tell what happened.
 * add_input_types has to run before either, because they use the resources without testing for
 * them. Gamepad buttons and axes change only the pad's entry and write no message.
 */
#include "engine/window/sdl_events.hpp"

#include <algorithm>

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include "engine/app/app.hpp"
#include "engine/ecs/world.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"

namespace engine::window {
namespace {

using namespace engine::input;

// Key events cast SDL's scancode straight to KeyCode, so the two numberings must agree. Most
// KeyCode values are counted on from the start of a run, so a check late in a run also catches a
// key added or dropped before it: F12 is 58 + 11 = 69.
static_assert(static_cast<int>(KeyCode::KeyA) == SDL_SCANCODE_A);
static_assert(static_cast<int>(KeyCode::Digit0) == SDL_SCANCODE_0);
static_assert(static_cast<int>(KeyCode::Escape) == SDL_SCANCODE_ESCAPE);
static_assert(static_cast<int>(KeyCode::F12) == SDL_SCANCODE_F12);
static_assert(static_cast<int>(KeyCode::ArrowUp) == SDL_SCANCODE_UP);
static_assert(static_cast<int>(KeyCode::NumpadDecimal) == SDL_SCANCODE_KP_PERIOD);
static_assert(static_cast<int>(KeyCode::SuperRight) == SDL_SCANCODE_RGUI);

// Buttons without a name of their own all become Other, so ButtonInput holds them as a single
// button.
MouseButton mouse_button(std::uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return MouseButton::Left;
    case SDL_BUTTON_MIDDLE:
      return MouseButton::Middle;
    case SDL_BUTTON_RIGHT:
      return MouseButton::Right;
    case SDL_BUTTON_X1:
      return MouseButton::Back;
    case SDL_BUTTON_X2:
      return MouseButton::Forward;
    default:
      return MouseButton::Other;
  }
}

// SDL's letters become positions, A being South and Y North. Buttons not listed share Other.
GamepadButton gamepad_button(std::uint8_t button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return GamepadButton::South;
    case SDL_CONTROLLER_BUTTON_B:
      return GamepadButton::East;
    case SDL_CONTROLLER_BUTTON_X:
      return GamepadButton::West;
    case SDL_CONTROLLER_BUTTON_Y:
      return GamepadButton::North;
    case SDL_CONTROLLER_BUTTON_BACK:
      return GamepadButton::Select;
    case SDL_CONTROLLER_BUTTON_GUIDE:
      return GamepadButton::Mode;
    case SDL_CONTROLLER_BUTTON_START:
      return GamepadButton::Start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return GamepadButton::LeftThumb;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return GamepadButton::RightThumb;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return GamepadButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return GamepadButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return GamepadButton::DPadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return GamepadButton::DPadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return GamepadButton::DPadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return GamepadButton::DPadRight;
    default:
      return GamepadButton::Other;
  }
}

void lose_focus(World& world) {
  // Key-up events for keys held while focus leaves never arrive: release them now.
  world.resource_mut<ButtonInput<KeyCode>>()->release_all();
  // Gamepad buttons stay as they are. No KeyboardInput or MouseButtonInput is written for these
  // releases; they show only through just_released.
  world.resource_mut<ButtonInput<MouseButton>>()->release_all();
}

void handle_window_event(World& world, const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      auto window = world.resource_mut<Window>();
      int logical_w = event.data1, logical_h = event.data2;
      int physical_w = logical_w, physical_h = logical_h;
      // SDL gives the new size in logical pixels, and the drawable size can be larger on a
      // high-density display. A made-up event has no SDL window behind it, so the size is then
      // worked out from the stored factor: 1280 wide at 1.5 gives 1920.
      if (SDL_Window* sdl = SDL_GetWindowFromID(event.windowID)) {
        SDL_Vulkan_GetDrawableSize(sdl, &physical_w, &physical_h);
      } else {
        physical_w = static_cast<int>(static_cast<float>(logical_w) * window->scale_factor);
        physical_h = static_cast<int>(static_cast<float>(logical_h) * window->scale_factor);
      }
      // The factor is measured from the widths: 2560 physical over 1280 logical is 2. A width of
      // zero falls back to 1 rather than dividing by it.
      float scale =
          logical_w > 0 ? static_cast<float>(physical_w) / static_cast<float>(logical_w) : 1.0f;
      window->physical_width = static_cast<std::uint32_t>(std::max(physical_w, 0));
      window->physical_height = static_cast<std::uint32_t>(std::max(physical_h, 0));
      world.write_message(WindowResized{window->physical_width, window->physical_height});
      // A plain resize keeps the factor, so WindowScaleFactorChanged is written only when it
      // differs, for instance after a move to another display.
      if (scale != window->scale_factor && scale > 0.0f) {
        window->scale_factor = scale;
        world.write_message(WindowScaleFactorChanged{scale});
      }
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      bool focused = event.event == SDL_WINDOWEVENT_FOCUS_GAINED;
      world.resource_mut<Window>()->focused = focused;
      world.write_message(WindowFocused{focused});
      if (!focused) lose_focus(world);
      break;
    }
    case SDL_WINDOWEVENT_LEAVE:
      // The position stays empty until the next mouse motion event sets it again.
      world.resource_mut<Window>()->cursor_position.reset();
      break;
    case SDL_WINDOWEVENT_CLOSE:
      world.write_message(WindowCloseRequested{});
      // WindowCloseRequested only informs its readers; AppExit is what ends the runner's loop.
      world.write_message(AppExit::success());
      break;
    default:
      break;
  }
}

}  // namespace

void add_input_types(App& app) {
  app.init_resource<Window>();
  app.init_resource<ButtonInput<KeyCode>>();
  app.init_resource<ButtonInput<MouseButton>>();
  app.init_resource<Gamepads>();
  app.add_message<KeyboardInput>();
  app.add_message<MouseButtonInput>();
  app.add_message<MouseMotion>();
  app.add_message<MouseWheel>();
  app.add_message<TextInput>();
  app.add_message<CursorMoved>();
  app.add_message<GamepadConnection>();
  app.add_message<WindowResized>();
  app.add_message<WindowFocused>();
  app.add_message<WindowScaleFactorChanged>();
  app.add_message<WindowCloseRequested>();
}

// Has to run before the frame's events are handled; run after them, it would wipe their presses
// and releases before a system saw them. Held buttons stay held.
void begin_input_frame(World& world) {
  world.resource_mut<ButtonInput<KeyCode>>()->clear();
  world.resource_mut<ButtonInput<MouseButton>>()->clear();
  for (Gamepad& pad : world.resource_mut<Gamepads>()->pads) pad.buttons.clear();
}

void handle_sdl_event(World& world, const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      world.write_message(WindowCloseRequested{});
      world.write_message(AppExit::success());
      break;
    case SDL_WINDOWEVENT:
      handle_window_event(world, event.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // A scancode without a KeyCode name keeps its number and is tracked like the others.
      auto key = static_cast<KeyCode>(event.key.keysym.scancode);
      bool down = event.type == SDL_KEYDOWN;
      auto keys = world.resource_mut<ButtonInput<KeyCode>>();
      if (down) {
        // Auto-repeat sends further key-down events, but press ignores a key already held, so
        // just_pressed is set once per physical press. The message below is written for the
        // repeats too, with its flag set.
        keys->press(key);
      } else {
        keys->release(key);
      }
      world.write_message(KeyboardInput{key, down ? ButtonState::Pressed : ButtonState::Released,
                                        event.key.repeat != 0});
      break;
    }
    case SDL_TEXTINPUT:
      // The text lies in a buffer inside the event, which the next poll overwrites, so the message
      // takes its own copy.
      world.write_message(TextInput{std::string(event.text.text)});
      break;
    case SDL_MOUSEMOTION: {
      glm::vec2 position{static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)};
      // The relative motion is passed on separately from the position, since it still reports
      // movement when the cursor itself is locked in place.
      world.write_message(MouseMotion{
          {static_cast<float>(event.motion.xrel), static_cast<float>(event.motion.yrel)}});
      world.write_message(CursorMoved{position});
      world.resource_mut<Window>()->cursor_position = position;
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      MouseButton button = mouse_button(event.button.button);
      bool down = event.type == SDL_MOUSEBUTTONDOWN;
      auto buttons = world.resource_mut<ButtonInput<MouseButton>>();
      if (down) {
        buttons->press(button);
      } else {
        buttons->release(button);
      }
      world.write_message(
          MouseButtonInput{button, down ? ButtonState::Pressed : ButtonState::Released});
      break;
    }
    case SDL_MOUSEWHEEL: {
      // With flipped (natural) scrolling SDL reports the opposite sign. Multiplying by -1 restores
      // the usual direction, so a flipped -1 becomes 1.
      float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      world.write_message(MouseWheel{MouseScrollUnit::Line, event.wheel.preciseX * flip,
                                     event.wheel.preciseY * flip});
      break;
    }
    case SDL_CONTROLLERDEVICEADDED: {
      // Here SDL's number is a device index, while later events for the pad carry its instance id.
      // The pad is therefore stored under the instance id, or under the index when no controller
      // can be opened, as with a made-up event.
      int id = event.cdevice.which;
      Gamepad pad;
      if (SDL_GameController* controller = SDL_GameControllerOpen(id)) {
        pad.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
        const char* name = SDL_GameControllerName(controller);
        pad.name = name ? name : "";
      } else {
        pad.id = id;
      }
      auto pads = world.resource_mut<Gamepads>();
      // A pad already listed keeps its entry and state, though the connection message is still
      // written.
      if (!pads->find(pad.id)) pads->pads.push_back(pad);
      world.write_message(GamepadConnection{pad.id, true});
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      // On removal this is already the instance id, not an index, so it matches the stored pad
      // directly. Held buttons vanish with the entry and leave no just_released behind.
      int id = event.cdevice.which;
      if (SDL_GameController* controller = SDL_GameControllerFromInstanceID(id))
        SDL_GameControllerClose(controller);
      auto pads = world.resource_mut<Gamepads>();
      std::erase_if(pads->pads, [&](const Gamepad& pad) { return pad.id == id; });
      world.write_message(GamepadConnection{id, false});
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      auto pads = world.resource_mut<Gamepads>();
      // Events for a pad that is not listed are ignored.
      if (Gamepad* pad = pads->find(event.cbutton.which)) {
        GamepadButton button = gamepad_button(event.cbutton.button);
        if (event.type == SDL_CONTROLLERBUTTONDOWN) {
          pad->buttons.press(button);
        } else {
          pad->buttons.release(button);
        }
      }
      break;
    }
    case SDL_CONTROLLERAXISMOTION: {
      auto pads = world.resource_mut<Gamepads>();
      Gamepad* pad = pads->find(event.caxis.which);
      // The axis number indexes the array directly, as GamepadAxis lists the axes in SDL's order;
      // the bound keeps it inside the six entries.
      if (pad && event.caxis.axis < SDL_CONTROLLER_AXIS_MAX) {
        // SDL's range is lopsided: 32767 gives exactly 1, but -32768 gives slightly less than -1
        // and is clamped.
        pad->axes[event.caxis.axis] =
            std::max(static_cast<float>(event.caxis.value) / 32767.0f, -1.0f);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace engine::window
