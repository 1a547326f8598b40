/*
 * Checks input actions from the bottom up: modifiers on plain vectors, bindings on hand-filled
 * device states, firing conditions over a list of frames, and then whole contexts in a headless
 * app. In the app tests a `PlayerInput` component brings a `Move` and a `Jump` action with it,
 * keys are pressed directly on the resource, and `frame` advances time. An action keeps one state
 * for frames and one for fixed steps, and tests read them separately.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/action_value.hpp"
#include "engine/input/input_action_plugin.hpp"
#include "tests/support/harness/harness.hpp"

namespace {

using namespace engine::input;
using engine::Entity;

struct PlayerInput {};
struct Move {};
struct Jump {};

// The order is up, down, left, right: in the tests W gives +y, A gives -x and D gives +x.
const KeyAxes kWasd{KeyCode::KeyW, KeyCode::KeyS, KeyCode::KeyA, KeyCode::KeyD};

// Compares with a small tolerance, as the diagonals come from a square root and are rarely exact.
void expect_vec(glm::vec2 actual, glm::vec2 expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
}

TEST(ActionValues, ModifiersApplyInOrder) {
  // Between the bounds the length is rescaled: 0.6 becomes (0.6 - 0.2) / (1.0 - 0.2) = 0.5. Below
  // 0.2 it becomes 0 and above 1 it is cut to 1, which turns (1, 1) into a unit diagonal.
  const DeadZone radial{DeadZoneKind::Radial, 0.2f, 1.0f};
  // Treats x and y separately, so an x of 0.1 drops to 0 while a y of 0.6 still becomes 0.5.
  const DeadZone axial{DeadZoneKind::Axial, 0.2f, 1.0f};
  const float half = std::sqrt(0.5f);
  struct Case {
    const char* name;
    glm::vec2 in;
    std::vector<Modifier> modifiers;
    glm::vec2 out;
  };
  const std::vector<Case> cases = {
      {"inside the dead zone", {0.1f, 0.15f}, {radial}, {0, 0}},
      {"between the bounds keeps the direction", {0, 0.6f}, {radial}, {0, 0.5f}},
      {"past the upper bound", {0, -1.0f}, {radial}, {0, -1}},
      {"two keys make a unit diagonal", {1, 1}, {radial}, {half, half}},
      {"axial keeps each axis apart", {0.1f, 0.6f}, {axial}, {0, 0.5f}},
      {"scale", {0.5f, -1}, {Scale{glm::vec2(1.5f)}}, {0.75f, -1.5f}},
      {"negate y only", {0.5f, -1}, {Negate{false, true}}, {0.5f, 1}},
      {"look: scale then negate y",
       {1, 1},
       {Scale{glm::vec2(1.5f)}, Negate{false, true}},
       {1.5f, -1.5f}},
  };
  for (const Case& c : cases) expect_vec(apply_modifiers(c.in, c.modifiers), c.out, c.name);
}

TEST(ActionValues, BindingsReadTheDevicesThatAreSwitchedOn) {
  ButtonInput<KeyCode> keys;
  keys.press(KeyCode::KeyW);
  keys.press(KeyCode::KeyA);
  ButtonInput<MouseButton> mouse;
  Gamepads pads;
  pads.pads.push_back(Gamepad{});
  pads.pads[0].axes[static_cast<int>(GamepadAxis::LeftStickX)] = 0.25f;
  // The raw stick reports up as negative y; the binding turns it round, so this reads as +0.5.
  pads.pads[0].axes[static_cast<int>(GamepadAxis::LeftStickY)] = -0.5f;  // pushed up
  pads.pads[0].buttons.press(GamepadButton::South);

  const std::vector<Binding> move = {kWasd, GamepadStick::Left};
  // Bindings add up and aren't clamped at this stage: x is -1 + 0.25 and y is 1 + 0.5.
  expect_vec(binding_value(move, &keys, &mouse, &pads, {}), {-0.75f, 1.5f}, "keys and stick");
  expect_vec(binding_value(move, &keys, &mouse, &pads, {.keyboard = false}), {0.25f, 0.5f},
             "stick alone");
  expect_vec(binding_value(move, &keys, &mouse, &pads, {.keyboard = false, .gamepad = false}),
             {0, 0}, "nothing on");
  const std::vector<Binding> jump = {KeyCode::Space, GamepadButton::South};
  // A button contributes 1 on the x axis, whatever device it belongs to.
  expect_vec(binding_value(jump, &keys, &mouse, &pads, {}), {1, 0}, "pad button");

  // A key that went down and up in one frame still counts for that frame.
  keys.press(KeyCode::Space);
  keys.release(KeyCode::Space);
  // The gamepads may be null, in which case the pad binding adds nothing and the key alone gives
  // the 1.
  expect_vec(binding_value(jump, &keys, &mouse, nullptr, {}), {1, 0}, "tap");
}

TEST(ActionConditions, FireByTheirRule) {
  // Frames of 0.1 s; the binding is down in frames 1 to 4.
  const std::vector<bool> down = {false, true, true, true, true, false, false};
  struct Case {
    const char* name;
    ActionCondition condition;
    std::string fired;  // one letter a frame: x fired, . not
  };
  // The frame of the press counts as zero time held. The following frames bring 0.1, 0.2 and 0.3
  // s, so a hold of 0.25 s fires in frame 4 and not in frame 3.
  const std::vector<Case> cases = {
      {"pressed", Pressed{}, ".xxxx.."},
      {"just pressed", JustPressed{}, ".x....."},
      {"held 0.25 s", Held{0.25f}, "....x.."},
      {"released", Released{}, ".....x."},
  };
  for (const Case& c : cases) {
    ActionBindings action{.condition = c.condition};
    // Carries the hold time and the previous result from frame to frame, so each case needs a
    // fresh one.
    ActionState state;
    std::string fired;
    int starts = 0, ends = 0;
    for (bool d : down) {
      advance_action(state, action, glm::vec2(d ? 1.0f : 0.0f, 0.0f), 0.1f);
      fired += state.frame.fired ? 'x' : '.';
      starts += state.frame.started;
      ends += state.frame.ended;
    }
    EXPECT_EQ(fired, c.fired) << c.name;
    // Whatever the condition, one press gives one start and one end, even where the action fires
    // in a single frame.
    EXPECT_EQ(starts, 1) << c.name;
    EXPECT_EQ(ends, 1) << c.name;
  }
}

// An app with the input plugin, fixed steps at 60 Hz and a context that gives each entity with
// `PlayerInput` two actions. The default dead zone on `Move` is what keeps diagonals at length 1.
struct ActionApp : test::HeadlessApp {
  ActionApp() {
    add_plugins(InputActionPlugin{});
    insert_resource(engine::FixedTime::from_hz(60.0));
    register_input_context<PlayerInput>(*this, [](engine::Commands& commands, Entity player) {
      spawn_action<PlayerInput, Move>(
          commands, player,
          {.type = ActionValueType::Axis2d, .bindings = {kWasd}, .modifiers = {DeadZone{}}});
      spawn_action<PlayerInput, Jump>(commands, player, {.bindings = {KeyCode::Space}});
    });
  }
  // Skips change detection, so pressing keys from a test doesn't mark the resource as changed.
  ButtonInput<KeyCode>& keys() {
    return world().resource_mut<ButtonInput<KeyCode>>().bypass_change_detection();
  }
  // A frame of `ms` milliseconds after the keys of the last one were forgotten.
  void frame(double ms) {
    // Presses made before the call are new in this update. Clearing afterwards forgets that they
    // are new but keeps the keys held.
    update_by(std::chrono::microseconds(static_cast<long>(ms * 1000)));
    keys().clear();
  }
  // Dereferences without a check, so the player must have its context and the world must have been
  // flushed.
  const ActionState& state_of_jump(Entity player) { return *find_action<Jump>(world(), player); }
};

TEST(InputContexts, AddingTheContextSpawnsItsActionsAndRemovingItDespawnsThem) {
  ActionApp app;
  Entity player = app.world().spawn(PlayerInput{});
  Entity bystander = app.world().spawn();
  // The context spawns its actions through commands, so they exist for certain only after a flush.
  app.world().flush();
  ASSERT_NE(find_action<Move>(app.world(), player), nullptr);
  ASSERT_NE(find_action<Jump>(app.world(), player), nullptr);
  EXPECT_EQ(find_action<Move>(app.world(), bystander), nullptr);
  // One `Move` and one `Jump`, both for the player; the bystander adds none.
  EXPECT_EQ(app.entities_with<ActionOf>().size(), 2u);

  app.keys().press(KeyCode::KeyW);
  app.keys().press(KeyCode::KeyD);
  app.frame(16.667);
  const float half = std::sqrt(0.5f);
  expect_vec(find_action<Move>(app.world(), player)->frame.value, {half, half}, "diagonal");

  app.world().remove<PlayerInput>(player);
  app.world().flush();
  EXPECT_TRUE(app.entities_with<ActionOf>().empty());
  EXPECT_EQ(find_action<Move>(app.world(), player), nullptr);

  // Added again: fresh actions that read the keys still held.
  app.world().insert(player, PlayerInput{});
  app.world().flush();
  // W and D were never released. Clearing dropped just the news of the press, so the new actions
  // read the same diagonal.
  app.frame(16.667);
  EXPECT_EQ(app.entities_with<ActionOf>().size(), 2u);
  expect_vec(find_action<Move>(app.world(), player)->frame.value, {half, half}, "again");

  app.world().despawn(player);
  app.world().flush();
  EXPECT_TRUE(app.entities_with<ActionOf>().empty());
}

TEST(FixedView, AKeyTappedBetweenTwoFixedStepsStartsTheActionOnce) {
  // At 120 frames a second a fixed step comes every other frame.
  ActionApp app;
  // The times matter from here on. A step lasts about 16.667 ms: the 8.0 ms frame stays below it,
  // and 8.0 + 8.8 = 16.8 ms passes it once.
  Entity player = app.world().spawn(PlayerInput{});
  app.world().flush();
  app.frame(16.667);  // one fixed step, nothing pressed

  int fixed_starts = 0;
  // Runs inside each fixed step and counts the starts visible there, which the test can't see from
  // outside when a frame holds two steps.
  app.add_systems(engine::FixedUpdate, engine::system(
                                           [&](engine::World& world) {
                                             fixed_starts +=
                                                 find_action<Jump>(world, player)->fixed.started;
                                           },
                                           "count starts"));
  app.keys().press(KeyCode::Space);
  app.frame(8.0);  // down, no fixed step
  EXPECT_TRUE(app.state_of_jump(player).frame.started);
  app.keys().release(KeyCode::Space);
  // Press and release both happened since the last step, so this one step has to report the start,
  // the firing and the end together.
  app.frame(8.8);  // up, then the step
  EXPECT_EQ(fixed_starts, 1);
  EXPECT_TRUE(app.state_of_jump(player).fixed.fired);
  EXPECT_TRUE(app.state_of_jump(player).fixed.ended);
  app.frame(16.667);
  EXPECT_EQ(fixed_starts, 1);
  EXPECT_FALSE(app.state_of_jump(player).fixed.fired);

  // At 30 frames a second, two steps a frame: only the first sees the start.
  app.keys().press(KeyCode::Space);
  app.frame(33.334);
  // Two steps ran but the count went up by one. The second step still fires, as the key is held,
  // without starting again.
  EXPECT_EQ(fixed_starts, 2);
  EXPECT_TRUE(app.state_of_jump(player).fixed.fired);
}

TEST(ActionSourcesSwitch, ASourceSwitchedOffEndsItsActions) {
  ActionApp app;
  Entity player = app.world().spawn(PlayerInput{});
  app.world().flush();
  app.keys().press(KeyCode::KeyW);
  app.keys().press(KeyCode::Space);
  app.frame(16.667);
  ASSERT_TRUE(app.state_of_jump(player).frame.fired);

  // The keys stay down; switching their source off is what ends the actions in the next frame.
  app.world().resource_mut<ActionSources>()->keyboard = false;
  app.frame(16.667);
  EXPECT_TRUE(app.state_of_jump(player).frame.ended);
  expect_vec(find_action<Move>(app.world(), player)->frame.value, {0, 0}, "move off");

  app.world().resource_mut<ActionSources>()->keyboard = true;
  app.frame(16.667);
  // Switched on again, the held key starts the action anew without another press.
  EXPECT_TRUE(app.state_of_jump(player).frame.started);
}

}  // namespace
