/*
 * Pins down the order in which schedules and the systems inside them run, and how time is split
 * into fixed steps. Most order tests let small systems append their names to a shared trace
 * resource and compare it with the expected sequence. The clock tests feed exact frame lengths to
 * a headless app and count steps or read the delta a system sees. The trace resource must be
 * inserted before the first update, because the recording systems write to it without a check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/harness/harness.hpp"

namespace {

using engine::World;

struct Trace {
  std::vector<std::string> steps;
};

// The step serves both as the text written to the trace and as the system's name, which is what
// before("target") refers to.
engine::SystemConfig record(std::string step) {
  return engine::system(
      [step](World& world) { world.resource_mut<Trace>()->steps.push_back(step); }, step);
}

enum class Mode { Menu, Play };

TEST(Schedules, FirstFrameRunsStartupThenInitialEnterThenTheFrameInOrder) {
  auto app = test::headless_app();
  app.insert_resource(Trace{});
  app.init_state(Mode::Menu);
  // The labels are listed in reverse, so the expected trace can only come from the order of the
  // schedules and not from the order of registration.
  for (const auto* label :
       {&engine::Last, &engine::PostUpdate, &engine::Update, &engine::FixedUpdate,
        &engine::PreUpdate, &engine::First, &engine::Startup}) {
    app.add_systems(*label, record(label->name));
  }
  app.add_systems(engine::on_enter(Mode::Menu), record("enter Menu"));
  // Each of the two frames is long enough for one fixed step. Startup and the initial enter appear
  // in the first frame only.
  app.update_by(std::chrono::microseconds(16'667));
  app.update_by(std::chrono::microseconds(16'667));

  EXPECT_EQ(app.world().resource<Trace>().steps,
            (std::vector<std::string>{"Startup", "First", "PreUpdate", "enter Menu", "FixedUpdate",
                                      "Update", "PostUpdate", "Last", "First", "PreUpdate",
                                      "FixedUpdate", "Update", "PostUpdate", "Last"}));
}

TEST(Schedules, ANodeAddedBeforeASystemRunsAheadOfItWhicheverComesFirst) {
  for (const bool target_first : {true, false}) {
    auto app = test::headless_app();
    app.insert_resource(Trace{});
    const auto add_target = [&] {
      app.add_systems(engine::PreUpdate, engine::chain({record("prepare"), record("target")}));
    };
    if (target_first) add_target();
    app.add_systems(engine::PreUpdate, record("other"));
    // The constraint names a system inside another chain, yet the pair must land ahead of that
    // whole chain, before "prepare" as well. In both rounds "other" keeps its place relative to
    // the target chain as registered.
    app.add_systems(engine::PreUpdate,
                    engine::chain({record("first"), record("second")}).before("target"));
    if (!target_first) add_target();
    app.update();
    const std::vector<std::string> expected =
        target_first ? std::vector<std::string>{"first", "second", "prepare", "target", "other"}
                     : std::vector<std::string>{"other", "first", "second", "prepare", "target"};
    EXPECT_EQ(app.world().resource<Trace>().steps, expected) << "target first: " << target_first;
  }
}

struct FixedCase {
  engine::Duration frame;
  engine::Duration max_delta;
  int frames;
  int expected_steps;
};

class FixedSteps : public testing::TestWithParam<FixedCase> {};

TEST_P(FixedSteps, RunAsManyStepsAsTheCappedVirtualTimeAllows) {
  using namespace std::chrono_literals;
  const FixedCase& c = GetParam();
  auto app = test::headless_app();
  app.insert_resource(engine::FixedTime::from_hz(60));
  // The cap limits how much virtual time a single frame may add, and the fixed loop takes its
  // steps from that time. A 1 s frame capped at 250 ms therefore yields 250 / 16.67 = 15 steps.
  app.world().resource_mut<engine::VirtualTime>()->set_max_delta(c.max_delta);
  int steps = 0;
  app.add_systems(engine::FixedUpdate, engine::system([&](World&) { ++steps; }, "count"));
  app.update_frames(c.frames, c.frame);
  EXPECT_EQ(steps, c.expected_steps);
}

using namespace std::chrono_literals;
// The uneven frame lengths are rounded up to the next nanosecond so that a step never falls just
// short: two frames of 8,333,334 ns make 16,666,668 ns, a little over 1/60 s. With 10 ms frames
// the first leaves 10 ms over, and the second brings it to 20 ms, enough for one step.
INSTANTIATE_TEST_SUITE_P(
    Clock, FixedSteps,
    testing::Values(FixedCase{1s, 250ms, 1, 15},             // a stall is capped, not caught up
                    FixedCase{1s, 2s, 1, 60},                // a larger cap lets it through
                    FixedCase{33'333'334ns, 250ms, 30, 60},  // 30 fps: two steps a frame
                    FixedCase{8'333'334ns, 250ms, 120, 60},  // 120 fps: one every other frame
                    FixedCase{10ms, 250ms, 1, 0},            // the remainder is carried...
                    FixedCase{10ms, 250ms, 2, 1}));          // ...into the next frame

TEST(Schedules, AMaximumDeltaOfZeroOrLessIsRefusedAndTimeKeepsMoving) {
  for (engine::Duration refused : {engine::Duration{0}, engine::Duration{-1ms}}) {
    auto app = test::headless_app();
    // A refused value returns false and leaves the earlier cap of 250 ms in force, so the 1 s
    // frame below moves the clock by 250 ms.
    EXPECT_FALSE(app.world().resource_mut<engine::VirtualTime>()->set_max_delta(refused));
    EXPECT_EQ(app.world().resource<engine::VirtualTime>().max_delta(), 250ms);
    app.update_by(1s);
    EXPECT_EQ(app.world().resource<engine::VirtualTime>().elapsed, 250ms);
  }
}

TEST(Schedules, TimeIsTheFixedClockInsideTheFixedLoop) {
  auto app = test::headless_app();
  app.insert_resource(engine::FixedTime::from_hz(60));
  float fixed_delta = 0, frame_delta = 0;
  app.add_systems(
      engine::FixedUpdate,
      engine::system([&](World& w) { fixed_delta = w.resource<engine::Time>().delta_seconds(); },
                     "fixed"));
  app.add_systems(
      engine::Update,
      engine::system([&](World& w) { frame_delta = w.resource<engine::Time>().delta_seconds(); },
                     "frame"));
  // A 50 ms frame runs several fixed steps before Update. The fixed system sees 1/60 s in each,
  // and the value kept is from the last one, while Update gets the whole frame.
  app.update_by(50ms);
  EXPECT_NEAR(fixed_delta, 1.0f / 60, 1e-6);
  EXPECT_NEAR(frame_delta, 0.05f, 1e-6);
}

TEST(Schedules, ChainLinksSeeEarlierLinksCommandsAndUnchainedSystemsDoNot) {
  struct Marker {};
  auto app = test::headless_app();
  // Starting at 99, a count no run could produce here, makes a reader that never ran fail the
  // checks.
  size_t seen_in_chain = 99, seen_in_group = 99;
  auto spawn = engine::system([](World& w) { w.commands().spawn(Marker{}); }, "spawn");
  app.add_systems(
      engine::Update,
      engine::chain(
          {spawn, engine::system(
                      [&](World& w) { seen_in_chain = w.query<engine::With<Marker>>().count(); },
                      "chained reader")}));
  app.add_systems(
      engine::PostUpdate,
      engine::group(
          {spawn, engine::system(
                      [&](World& w) { seen_in_group = w.query<engine::With<Marker>>().count(); },
                      "grouped reader")}));
  app.update();
  EXPECT_EQ(seen_in_chain, 1u);
  EXPECT_EQ(seen_in_group, 1u);  // the PostUpdate spawn is not applied yet
  EXPECT_EQ(app.world().query<engine::With<Marker>>().count(), 2u);
}

TEST(Schedules, AChainOfSubGroupsRunsEveryFirstMemberBeforeAnySecond) {
  auto app = test::headless_app();
  app.insert_resource(Trace{});
  app.add_systems(engine::Update, engine::chain({engine::group({record("a1"), record("a2")}),
                                                 engine::group({record("b1"), record("b2")})}));
  app.update();
  EXPECT_EQ(app.world().resource<Trace>().steps,
            (std::vector<std::string>{"a1", "a2", "b1", "b2"}));
}

TEST(Schedules, EachRegistrationOfOneFunctionHasItsOwnLocalState) {
  // Static storage lets the lambda use the vector without a capture. It outlives the test body, so
  // it is cleared in case the test is repeated in one process.
  static std::vector<int> counts;
  counts.clear();
  struct Runs {
    int n = 0;
  };
  auto app = test::headless_app();
  auto counting = [](World& world) { counts.push_back(++world.local<Runs>().n); };
  for (int i = 0; i < 3; ++i) app.add_systems(engine::Update, engine::system(counting, "counting"));
  app.update_frames(2);
  // State shared between the registrations would count on from 1 to 6 instead.
  EXPECT_EQ(counts, (std::vector{1, 1, 1, 2, 2, 2}));
}

}  // namespace
