/*
 * Checks the path from input devices to what the local player does: keys, sticks and buttons
 * become action values, mouse motion turns the camera, the cursor is captured and released, and E
 * reaches objects in front of the eye. The small headless apps hold just the plugins or systems
 * under test, and a test writes device state or messages into the world, runs an update and reads
 * the result back. Where several systems must agree, on chat typing and on interaction, a full
 * game runs against a scripted server instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input_action_plugin.hpp"
#include "engine/physics/character_controller.hpp"
#include "engine/transform/yaw_pitch_roll.hpp"
#include "engine/window/sdl_events.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/gameplay/camera_tool_state.hpp"
#include "src/bin/client/gameplay/input.hpp"
#include "src/bin/client/gameplay/physgun_state.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/chat/chat.hpp"
#include "src/bin/client/ui/text_input.hpp"
#include "tests/client/game/game_driver.hpp"
#include "tests/support/harness/harness.hpp"

namespace {

using namespace engine::input;
using namespace engine::physics;
using client::gameplay::input::LocalPlayerInput;
using engine::Entity;

// The local player's context alone, with the devices the test drives.
struct BindingApp : test::HeadlessApp {
  BindingApp() {
    // The action layer first: the text fields' switch still runs ahead of its evaluation.
    add_plugins(InputActionPlugin{}, client::gameplay::input::LocalPlayerInputPlugin{},
                client::ui::text_input::TextInputPlugin{});
    player = world().spawn(LocalPlayerInput{});
    world().flush();
    // Nothing else here connects a pad, and pad() indexes the first entry, so it has to exist
    // before a test touches it.
    world().resource_mut<Gamepads>()->pads.emplace_back();
  }
  Gamepad& pad() { return world().resource_mut<Gamepads>()->pads[0]; }
  ButtonInput<KeyCode>& keys() { return *world().resource_mut<ButtonInput<KeyCode>>(); }
  template <class A>
  glm::vec2 value() {
    // Reads what the last update() evaluated, so input set since then does not show yet. The
    // result of find_action is dereferenced unchecked: A must be an action of the player's
    // context. Button actions report 1 in x while held.
    return find_action<A>(world(), player)->frame.value;
  }
  Entity player;
};

TEST(LocalPlayerBindings, EachDeviceDrivesItsAction) {
  const float half = std::sqrt(0.5f);
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
    std::vector<GamepadButton> buttons;
    glm::vec2 left_stick, right_stick;  // raw axes, down positive
    glm::vec2 move, look;
    bool jump, crouch;
  };
  // The left stick's y is flipped for walking, the right stick's is not: up is negative in look,
  // as in mouse motion. The expected walking values fit a dead zone of 0.2 with the rest rescaled,
  // (0.6 - 0.2) / 0.8 = 0.5, while the look stick is simply multiplied by 1.5, 0.5 giving 0.75.
  const std::vector<Case> cases = {
      {"W and D: a unit diagonal",
       {KeyCode::KeyW, KeyCode::KeyD},
       {},
       {},
       {},
       {half, half},
       {},
       false,
       false},
      {"S", {KeyCode::KeyS}, {}, {}, {}, {0, -1}, {}, false, false},
      {"stick in its dead zone", {}, {}, {0.15f, 0}, {}, {0, 0}, {}, false, false},
      {"stick half up", {}, {}, {0, -0.6f}, {}, {0, 0.5f}, {}, false, false},
      {"right stick up looks up", {}, {}, {}, {0, -1}, {}, {0, -1.5f}, false, false},
      {"right stick right", {}, {}, {}, {0.5f, 0}, {}, {0.75f, 0}, false, false},
      {"Space", {KeyCode::Space}, {}, {}, {}, {}, {}, true, false},
      {"pad south", {}, {GamepadButton::South}, {}, {}, {}, {}, true, false},
      {"left Control", {KeyCode::ControlLeft}, {}, {}, {}, {}, {}, false, true},
      {"left shoulder", {}, {GamepadButton::LeftShoulder}, {}, {}, {}, {}, false, true},
  };
  for (const Case& c : cases) {
    // A new app for each case, since nothing releases the keys, buttons and axes set below.
    BindingApp app;
    for (KeyCode key : c.keys) app.keys().press(key);
    for (GamepadButton button : c.buttons) app.pad().buttons.press(button);
    app.pad().axes[static_cast<int>(GamepadAxis::LeftStickX)] = c.left_stick.x;
    app.pad().axes[static_cast<int>(GamepadAxis::LeftStickY)] = c.left_stick.y;
    app.pad().axes[static_cast<int>(GamepadAxis::RightStickX)] = c.right_stick.x;
    app.pad().axes[static_cast<int>(GamepadAxis::RightStickY)] = c.right_stick.y;
    app.update();
    for (int axis = 0; axis < 2; ++axis) {
      EXPECT_NEAR(app.value<CharacterMove>()[axis], c.move[axis], 1e-5f) << c.name;
      EXPECT_NEAR(app.value<CharacterLook>()[axis], c.look[axis], 1e-5f) << c.name;
    }
    EXPECT_EQ(app.value<CharacterJump>().x == 1.0f, c.jump) << c.name;
    EXPECT_EQ(app.value<CharacterCrouch>().x == 1.0f, c.crouch) << c.name;
  }
}

TEST(LocalPlayerBindings, AFocusedTextFieldTakesTheKeyboardOnlyFromTheFrameItIsSeen) {
  BindingApp app;
  app.keys().press(KeyCode::KeyW);
  app.pad().axes[static_cast<int>(GamepadAxis::RightStickX)] = 1.0f;
  app.update();
  ASSERT_EQ(app.value<CharacterMove>(), glm::vec2(0, 1));

  // A field takes focus: the next frame finds it and W walks no more, while the pad still
  // turns the view and the mouse buttons stay on.
  const Entity field = app.world().spawn(client::ui::text_input::TextInputState{.focused = true});
  app.world().flush();
  app.update();
  EXPECT_EQ(app.value<CharacterMove>(), glm::vec2(0));
  EXPECT_EQ(app.value<CharacterLook>(), glm::vec2(1.5f, 0));
  EXPECT_EQ(app.world().resource<ActionSources>(), (ActionSources{false, true, true}));

  // W was never released, so walking must resume from the key still held, without a new press.
  app.world().get_mut<client::ui::text_input::TextInputState>(field)->focused = false;
  app.update();
  EXPECT_EQ(app.value<CharacterMove>(), glm::vec2(0, 1));
}

// In a real game, T opens the chat; W pressed in the next frame, with its character, goes into
// the chat and walks nowhere, in that frame or later.
TEST(LocalPlayerBindings, WTypedIntoTheChatWalksNowhere) {
  test::GameDriver game(test::kFlatGroundGame);
  game.join();
  game.frames(10);
  game.world().resource_mut<client::CursorLocked>()->value = true;
  game.frame();
  // The character arrives in the same frame as the key that opens the chat, as it does from a real
  // keyboard. It must not land in the field: the text at the end is "w", not "tw".
  game.world().write_message(engine::input::TextInput{"t"});
  game.client.press(KeyCode::KeyT);
  const Entity player = game.all<LocalPlayerInput>().at(0);
  const glm::vec3 start = game.world().get<engine::Transform>(player)->translation;

  game.world().write_message(engine::input::TextInput{"w"});
  // Set on the resource and never released, so W is down in this frame and in the 30 that follow.
  game.world().resource_mut<ButtonInput<KeyCode>>()->press(KeyCode::KeyW);
  game.frame();
  EXPECT_EQ(find_action<CharacterMove>(game.world(), player)->frame.value, glm::vec2(0));
  game.frames(30);  // W held
  const glm::vec3 now = game.world().get<engine::Transform>(player)->translation;
  EXPECT_NEAR(now.x, start.x, 1e-4f);
  EXPECT_NEAR(now.z, start.z, 1e-4f);
  const Entity chat = game.all<client::ui::chat::ChatInputField>().at(0);
  EXPECT_EQ(game.world().get<client::ui::text_input::TextInputState>(chat)->text, "w");
}

// The main camera, mouse look and what it reads.
struct LookApp : test::HeadlessApp {
  // Sets up the input types and the resources for the look system without the client's plugins, so
  // nothing else moves the camera.
  LookApp() {
    engine::window::add_input_types(*this);
    init_resource<client::CursorLocked>();
    init_resource<client::gameplay::weapons::WeaponState>();
    init_resource<client::gameplay::weapons::CameraToolState>();
    init_resource<client::gameplay::physgun::PhysgunState>();
    add_systems(engine::Update, engine::system<client::gameplay::input::handle_mouse_look>());
    camera = world().spawn(client::MainCamera{}, engine::Transform{});
  }
  // The motion is written before the update, so the look system meets it in that very frame.
  void move_mouse(glm::vec2 delta) {
    world().write_message(MouseMotion{delta});
    update();
  }
  // The pitch limit of 1.5 lies just under a quarter turn, about 1.571, so the angles can be read
  // back from the rotation without yaw and roll becoming ambiguous.
  engine::YawPitchRoll angles() {
    return engine::yaw_pitch_roll(world().get<engine::Transform>(camera)->rotation);
  }
  Entity camera;
};

TEST(MouseLook, TurnsByTheSensitivityAndClampsThePitch) {
  struct Case {
    const char* name;
    glm::vec2 motion;
    bool camera_weapon;
    float yaw, pitch;
  };
  // Each unit of motion turns 0.003 radians, against the sign of the motion: 100 to the right
  // gives a yaw of -0.3. The 1000 up would give a pitch of 3 and stops at 1.5. Zoomed, 70 * 0.003
  // * 20/70 = 0.06.
  const std::vector<Case> cases = {
      {"right", {100, 0}, false, -0.3f, 0},
      {"down", {0, 50}, false, 0, -0.15f},
      {"far up stops at 1.5", {0, -1000}, false, 0, 1.5f},
      {"far down stops at -1.5", {0, 1000}, false, 0, -1.5f},
      {"zoomed camera: 20/70 as fast", {70, 0}, true, -0.06f, 0},
  };
  for (const Case& c : cases) {
    LookApp app;
    app.world().resource_mut<client::CursorLocked>()->value = true;
    // Spends the frame in which the capture is first seen, because motion in that frame is
    // dropped, as the next test shows.
    app.update();
    if (c.camera_weapon) {
      app.world().resource_mut<client::gameplay::weapons::WeaponState>()->current =
          client::gameplay::weapons::Weapon::Camera;
    }
    app.move_mouse(c.motion);
    EXPECT_NEAR(app.angles().yaw, c.yaw, 1e-5f) << c.name;
    EXPECT_NEAR(app.angles().pitch, c.pitch, 1e-5f) << c.name;
    EXPECT_NEAR(app.angles().roll, 0.0f, 1e-6f) << c.name;
  }
}

TEST(MouseLook, MotionWhileTheCursorIsFreeOrTheGunRotatesIsDropped) {
  LookApp app;
  app.move_mouse({300, 200});  // cursor free
  // The click that captures the cursor comes in a frame with the pointer's way to it.
  app.world().resource_mut<client::CursorLocked>()->value = true;
  app.move_mouse({-340, 240});
  app.world().resource_mut<client::gameplay::physgun::PhysgunState>()->rotating = true;
  app.move_mouse({300, 200});  // turning a held object
  app.world().resource_mut<client::gameplay::physgun::PhysgunState>()->rotating = false;
  // A frame without new motion: anything held back instead of dropped would turn the camera here.
  // The exact comparison below then demands a rotation that was never touched.
  app.update();
  EXPECT_EQ(app.world().get<engine::Transform>(app.camera)->rotation, glm::quat(1, 0, 0, 0));
  app.move_mouse({10, 0});
  EXPECT_NEAR(app.angles().yaw, -0.03f, 1e-6f) << "only the motion made after";
}

TEST(Cursor, CaptureAndReleaseSetTheWindowAndTheFlag) {
  test::HeadlessApp app;
  app.init_resource<client::CursorLocked>();
  app.add_systems(engine::Update, engine::system<client::gameplay::input::capture_cursor>());
  app.update();
  EXPECT_FALSE(app.world().resource<client::CursorLocked>().value) << "no window, no capture";

  app.init_resource<engine::window::Window>();
  app.update();
  // The reference stays in use across the later update, so the checks after the release read the
  // window's current state.
  const auto& window = app.world().resource<engine::window::Window>();
  EXPECT_EQ(window.cursor_grab, engine::window::CursorGrabMode::Locked);
  EXPECT_FALSE(window.cursor_visible);
  EXPECT_TRUE(app.world().resource<client::CursorLocked>().value);

  // The capture system still runs in every update. Release goes into Last, after Update, so within
  // one frame it has the final word; the other way round the cursor would end up locked.
  app.add_systems(engine::Last, engine::system<client::gameplay::input::release_cursor>());
  app.update();
  EXPECT_EQ(window.cursor_grab, engine::window::CursorGrabMode::None);
  EXPECT_TRUE(window.cursor_visible);
  EXPECT_FALSE(app.world().resource<client::CursorLocked>().value);
}

// The interaction ray in a real game: the player spawns facing -Z with its eye 1.7 above its
// feet, and presses E.
TEST(Interact, ReachesThreeMetresPastItsOwnCapsuleButNotThroughWalls) {
  struct Case {
    const char* name;
    // Scenario lines put between the ground and the end of the geometry. The wall's near face is
    // 1.4 away and the box's behind it 2.0, well within reach, so only the wall can stop that ray.
    std::string world;
    bool interacts;
  };
  // The eye stands at (0, 1.7075, 0); a 1 m box centred at eye height reaches it at 0.5 short.
  const std::vector<Case> cases = {
      {"a box 2.9 away", "0 object id=7 kind=box pos=0,1.7,-3.4", true},
      {"a box 3.2 away", "0 object id=7 kind=box pos=0,1.7,-3.7", false},
      {"a box behind a wall",
       "0 piece name=Wall shape=box half=2,2,0.1 pos=0,2,-1.5\n"
       "0 object id=7 kind=box pos=0,1.7,-2.5",
       false},
  };
  for (const Case& c : cases) {
    // The spawn height of 1.2575 puts the eye 0.45 higher, at 1.7075, nearly level with the boxes'
    // centres, so the level ray meets their front faces squarely.
    test::GameDriver game(fmt::format(R"(
0 welcome
0 piece name=Ground shape=plane
{}
0 geometry
0 snapshot spawn=0,1.2575,0
0 joined
)",
                                      c.world));
    game.join();
    game.frames(10);
    game.world().resource_mut<client::CursorLocked>()->value = true;
    game.world().resource_mut<ButtonInput<KeyCode>>()->press(KeyCode::KeyE);
    game.frame();
    game.world().resource_mut<ButtonInput<KeyCode>>()->clear();
    // Gives the message time to reach the scripted server, and a repeated interaction time to show
    // up in the count.
    game.frames(3);
    int interactions = 0;
    for (const auto& received : game.server.transport().received()) {
      if (!received.message) continue;
      if (const auto* interact =
              std::get_if<quarvel::protocol::ClientMessage::Interact>(&received.message->value)) {
        EXPECT_EQ(interact->object_id, quarvel::protocol::WorldObjectId{7}) << c.name;
        EXPECT_EQ(received.channel, 0) << c.name;
        ++interactions;
      }
    }
    // The checks in the loop run only if a message came, so this count is what catches a missing
    // one, a second one, or one sent for an object out of reach.
    EXPECT_EQ(interactions, c.interacts ? 1 : 0) << c.name;
  }
}

}  // namespace
