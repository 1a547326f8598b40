/*
 * Feeds hand-built SDL events straight to the engine's event handler and checks the input state
 * and messages that come out, with no window opened and no SDL event queue involved. Each test
 * builds events, passes them through the fixture's frame step, then looks at the world's resources
 * or drains its messages. State carries over from one frame to the next within a test, so the
 * order of the frame calls is part of what is tested.
 */
#include <cstring>

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "engine/app/app.hpp"
#include "engine/window/input.hpp"
#include "engine/window/input_conditions.hpp"
#include "engine/window/sdl_events.hpp"
#include "engine/window/window.hpp"

namespace {

using namespace engine::input;
using engine::window::Window;

class InputEvents : public ::testing::Test {
 protected:
  // Has to run before the first frame, since the frame step and the checks use the resources and
  // message types registered here.
  void SetUp() override { engine::window::add_input_types(app); }

  // Messages and per-frame input state are advanced before the new events are handled, so presses
  // and releases from this call still count as "just" happened when it returns. An empty list is
  // still a full frame: it ends those one-frame states while held buttons stay held.
  void frame(std::initializer_list<SDL_Event> events) {
    engine::World& world = app.world();
    world.update_messages();
    engine::window::begin_input_frame(world);
    for (const SDL_Event& event : events) engine::window::handle_sdl_event(world, event);
  }

  // Only the scancode is filled in, so the key is identified by its physical position; the
  // keysym's layout-dependent sym stays zero.
  static SDL_Event key(Uint32 type, SDL_Scancode code, bool repeat = false) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.scancode = code;
    event.key.repeat = repeat ? 1 : 0;
    return event;
  }

  static SDL_Event window_event(SDL_WindowEventID id, int data1 = 0, int data2 = 0) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = id;
    event.window.windowID = 9999;  // no such window: sizes are taken as given
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
  }

  // Returns copies of the messages not yet read. A second call for the same type gives only what
  // arrived since, so a test that needs the list twice must keep it.
  template <class M>
  std::vector<M> messages() {
    std::vector<M> out;
    for (const M& m : app.world().read_messages<M>()) out.push_back(m);
    return out;
  }

  const ButtonInput<KeyCode>& keys() { return app.world().resource<ButtonInput<KeyCode>>(); }

  engine::App app;
};

TEST_F(InputEvents, KeysGoThroughJustPressedHeldAndJustReleased) {
  // The condition is built once and called after each frame, so it has to follow the current state
  // of the world: true on the press, false on the repeat.
  auto w_pressed = input_just_pressed(KeyCode::KeyW);
  frame({key(SDL_KEYDOWN, SDL_SCANCODE_W)});
  EXPECT_TRUE(keys().pressed(KeyCode::KeyW));
  EXPECT_TRUE(keys().just_pressed(KeyCode::KeyW));
  EXPECT_TRUE(w_pressed(app.world()));
  // Auto-repeat while held: a message, but no second "just pressed".
  frame({key(SDL_KEYDOWN, SDL_SCANCODE_W, true)});
  EXPECT_TRUE(keys().pressed(KeyCode::KeyW));
  EXPECT_FALSE(keys().just_pressed(KeyCode::KeyW));
  EXPECT_FALSE(w_pressed(app.world()));
  frame({key(SDL_KEYUP, SDL_SCANCODE_W)});
  EXPECT_FALSE(keys().pressed(KeyCode::KeyW));
  EXPECT_TRUE(keys().just_released(KeyCode::KeyW));
  frame({});
  EXPECT_FALSE(keys().just_released(KeyCode::KeyW));
  // Down and up within one frame still counts as a press.
  frame({key(SDL_KEYDOWN, SDL_SCANCODE_SPACE), key(SDL_KEYUP, SDL_SCANCODE_SPACE)});
  EXPECT_TRUE(keys().just_pressed(KeyCode::Space));
  EXPECT_TRUE(keys().just_released(KeyCode::Space));
  EXPECT_FALSE(keys().pressed(KeyCode::Space));
  // The first read in this test, so it may hold messages from earlier frames too; only the last
  // one is checked, the release of Space.
  std::vector<KeyboardInput> seen = messages<KeyboardInput>();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().key, KeyCode::Space);
  EXPECT_EQ(seen.back().state, ButtonState::Released);
}

TEST_F(InputEvents, LosingFocusReleasesEverythingHeld) {
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_RIGHT;
  frame({key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT), click});
  EXPECT_TRUE(app.world().resource<ButtonInput<MouseButton>>().pressed(MouseButton::Right));
  // No key-up or button-up is sent: the focus loss alone has to release both the key and the mouse
  // button, and the key must report it as a release in this frame.
  frame({window_event(SDL_WINDOWEVENT_FOCUS_LOST)});
  EXPECT_FALSE(keys().pressed(KeyCode::ShiftLeft));
  EXPECT_TRUE(keys().just_released(KeyCode::ShiftLeft));
  EXPECT_FALSE(app.world().resource<ButtonInput<MouseButton>>().pressed(MouseButton::Right));
  EXPECT_FALSE(app.world().resource<Window>().focused);
  ASSERT_EQ(messages<engine::window::WindowFocused>().size(), 1u);
}

TEST_F(InputEvents, MouseTextAndWheelBecomeMessages) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 100;
  motion.motion.y = 50;
  motion.motion.xrel = -3;
  motion.motion.yrel = 4;
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.preciseY = 1.0f;
  // A flipped wheel reports its values with the opposite sign, so the 1.0 above has to arrive as
  // -1.0.
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // SDL holds the text as UTF-8 in a fixed array inside the event; this string takes three bytes
  // and its terminator, well within it.
  std::strcpy(text.text.text, "é!");
  frame({motion, wheel, text});
  // Each read moves this reader's cursor: take every list once.
  std::vector<MouseMotion> motions = messages<MouseMotion>();
  std::vector<MouseWheel> wheels = messages<MouseWheel>();
  std::vector<TextInput> texts = messages<TextInput>();
  ASSERT_EQ(motions.size(), 1u);
  EXPECT_EQ(motions[0].delta, glm::vec2(-3.0f, 4.0f));
  EXPECT_EQ(app.world().resource<Window>().cursor_position, glm::vec2(100.0f, 50.0f));
  ASSERT_EQ(wheels.size(), 1u);
  EXPECT_EQ(wheels[0].y, -1.0f);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "é!");
}

TEST_F(InputEvents, GamepadsComeAndGoWithTheirButtonsAndAxes) {
  SDL_Event added{};
  added.type = SDL_CONTROLLERDEVICEADDED;
  added.cdevice.which = 3;
  SDL_Event press{};
  press.type = SDL_CONTROLLERBUTTONDOWN;
  press.cbutton.which = 3;
  press.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  SDL_Event axis{};
  axis.type = SDL_CONTROLLERAXISMOTION;
  axis.caxis.which = 3;
  axis.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
  // The lowest value of SDL's signed 16-bit axis range, expected to come out as exactly -1.0.
  axis.caxis.value = -32768;
  frame({added, press, axis});
  std::vector<GamepadConnection> connected = messages<GamepadConnection>();
  ASSERT_EQ(connected.size(), 1u);
  EXPECT_TRUE(connected[0].connected);
  // The pad is looked up by the same id, 3, that the events carry in their which fields.
  Gamepad* pad = app.world().resource_mut<Gamepads>()->find(3);
  ASSERT_NE(pad, nullptr);
  EXPECT_TRUE(pad->buttons.just_pressed(GamepadButton::South));
  EXPECT_FLOAT_EQ(pad->axis(GamepadAxis::LeftStickY), -1.0f);
  // With no new events the pad and its held button must persist, and only the just-pressed state
  // ends.
  frame({});
  EXPECT_TRUE(app.world().resource_mut<Gamepads>()->find(3)->buttons.pressed(GamepadButton::South));
  EXPECT_FALSE(
      app.world().resource_mut<Gamepads>()->find(3)->buttons.just_pressed(GamepadButton::South));
  SDL_Event removed{};
  removed.type = SDL_CONTROLLERDEVICEREMOVED;
  removed.cdevice.which = 3;
  frame({removed});
  EXPECT_EQ(app.world().resource_mut<Gamepads>()->find(3), nullptr);
  // The connection message was already taken by the earlier read, so only the disconnection is
  // left.
  std::vector<GamepadConnection> disconnected = messages<GamepadConnection>();
  ASSERT_EQ(disconnected.size(), 1u);
  EXPECT_FALSE(disconnected[0].connected);
}

TEST_F(InputEvents, WindowSizeScaleAndClose) {
  app.world().resource_mut<Window>()->scale_factor = 2.0f;
  // The event's size is in logical units: 800x600 at scale 2 gives 1600x1200 physical, and width()
  // divides back to 800.
  frame({window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600)});
  const Window& window = app.world().resource<Window>();
  EXPECT_EQ(window.physical_width, 1600u);
  EXPECT_EQ(window.physical_height, 1200u);
  EXPECT_FLOAT_EQ(window.width(), 800.0f);
  // The override takes the place of the scale factor of 2 when width() is worked out: 1600 / 1 =
  // 1600, with the physical size unchanged.
  app.world().resource_mut<Window>()->scale_factor_override = 1.0f;
  EXPECT_FLOAT_EQ(app.world().resource<Window>().width(), 1600.0f);
  ASSERT_EQ(messages<engine::window::WindowResized>().size(), 1u);
  frame({window_event(SDL_WINDOWEVENT_CLOSE)});
  // Closing the window shows up as an exit request on the app, with code 0 for a normal end.
  std::optional<engine::AppExit> exit = app.take_exit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->code, 0);
}

}  // namespace
