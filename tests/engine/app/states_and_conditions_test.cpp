/*
 * Tests state transitions and the conditions that decide whether a system runs. The state tests
 * share a fixture whose systems trace enter, exit and update steps, and they compare the trace one
 * frame at a time. A requested state is applied in the next frame, before Update, so systems gated
 * on it already follow the new state there. The condition tests rely on global flags that hold the
 * answers and count the calls, so each test using them has to reset them first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/harness/harness.hpp"

namespace {

using engine::World;

enum class Screen { Menu, Connecting, Game };

struct Trace {
  std::vector<std::string> steps;
};

engine::SystemConfig record(std::string step) {
  return engine::system(
      [step](World& world) { world.resource_mut<Trace>()->steps.push_back(step); }, step);
}

// GoogleTest builds a new fixture for each test, so each one starts in Menu with an empty trace
// and with its first frame still to come.
struct StateFixture : testing::Test {
  StateFixture() {
    app.insert_resource(Trace{});
    app.init_state(Screen::Menu);
    // The first pair spells out std::string to fix the element type, which the braced pairs after
    // it then convert to.
    for (auto [screen, name] : {std::pair{Screen::Menu, std::string("Menu")},
                                {Screen::Connecting, "Connecting"}, {Screen::Game, "Game"}}) {
      app.add_systems(engine::on_enter(screen), record("enter " + name));
      app.add_systems(engine::on_exit(screen), record("exit " + name));
      app.add_systems(engine::Update, record("update " + name).run_if(engine::in_state(screen)));
    }
  }
  // Clearing first limits the result to the steps of this one frame. The steps are returned as a
  // copy, so a later call does not alter them.
  std::vector<std::string> frame() {
    app.world().resource_mut<Trace>()->steps.clear();
    app.update();
    return app.world().resource<Trace>().steps;
  }
  void request(Screen next) { app.world().resource_mut<engine::NextState<Screen>>()->set(next); }

  test::HeadlessApp app;
};

TEST_F(StateFixture, TransitionsRunExitThenEnterAndGateTheUpdateSystems) {
  EXPECT_EQ(frame(), (std::vector<std::string>{"enter Menu", "update Menu"}));
  EXPECT_EQ(frame(), (std::vector<std::string>{"update Menu"}));
  request(Screen::Connecting);
  EXPECT_EQ(frame(),
            (std::vector<std::string>{"exit Menu", "enter Connecting", "update Connecting"}));
  EXPECT_EQ(app.world().resource<engine::State<Screen>>().get(), Screen::Connecting);
}

TEST_F(StateFixture, TheLastRequestOfAFrameWinsAndARequestForTheCurrentStateDoesNothing) {
  // Uses up the initial "enter Menu", which would otherwise show up in the first comparison.
  frame();
  request(Screen::Game);
  // The later request replaces the earlier one before any transition runs, so Game is neither
  // entered nor left.
  request(Screen::Connecting);
  EXPECT_EQ(frame(),
            (std::vector<std::string>{"exit Menu", "enter Connecting", "update Connecting"}));
  request(Screen::Connecting);
  EXPECT_EQ(frame(), (std::vector<std::string>{"update Connecting"}));
}

TEST_F(StateFixture, CommandsCanRequestAState) {
  app.add_systems(engine::Update, engine::system([](World& world) {
    // The check keeps the request from being repeated once Game is reached. The request is made
    // during the first frame's Update, so the transition shows in the second frame.
    if (world.resource<engine::State<Screen>>().get() == Screen::Menu) {
      world.commands().set_state(Screen::Game);
    }
  }, "leave menu"));
  frame();
  EXPECT_EQ(frame(), (std::vector<std::string>{"exit Menu", "enter Game", "update Game"}));
}

struct Flags {
  bool a = false;
  bool b = false;
  int a_calls = 0;
  int b_calls = 0;
};
// Global because the conditions are plain functions passed as template arguments and cannot
// capture anything.
Flags flags;
// The comma counts the call first and then returns the flag, so a call that answers false is
// counted too.
bool cond_a(const World&) { return ++flags.a_calls, flags.a; }
bool cond_b(const World&) { return ++flags.b_calls, flags.b; }

struct CombinatorCase {
  std::string name;
  engine::Condition condition;
  bool a, b;
  bool runs;
  int b_calls;  // short-circuit: how often the right side was asked
};

TEST(Conditions, CombinatorsShortCircuitLeftToRight) {
  auto a = engine::condition<cond_a>();
  auto b = engine::condition<cond_b>();
  std::vector<CombinatorCase> cases{
      {"and, left false", a && b, false, true, false, 0},
      {"and, both true", a && b, true, true, true, 1},
      {"or, left true", a || b, true, false, true, 0},
      {"or, left false", a || b, false, true, true, 1},
      {"not", !a, false, false, true, 0},
      {"and not", a && !b, true, true, false, 1},
  };
  for (const auto& c : cases) {
    // Sets the two answers and puts both call counters back to zero, so that b_calls belongs to
    // this case alone.
    flags = Flags{c.a, c.b};
    auto app = test::headless_app();
    bool ran = false;
    app.add_systems(engine::Update,
                    engine::system([&](World&) { ran = true; }, "gated").run_if(c.condition));
    app.update();
    EXPECT_EQ(ran, c.runs) << c.name;
    EXPECT_EQ(flags.b_calls, c.b_calls) << c.name;
  }
  EXPECT_EQ(engine::condition<cond_a>().name(), "{anonymous}::cond_a");
}

TEST(Conditions, ResourceExistsFollowsTheResource) {
  struct Marker {};
  auto app = test::headless_app();
  int runs = 0;
  app.add_systems(engine::Update, engine::system([&](World&) { ++runs; }, "gated")
                                      .run_if(engine::resource_exists<Marker>()));
  app.update();
  app.insert_resource(Marker{});
  app.update();
  EXPECT_EQ(runs, 1);
}

TEST(Conditions, AGroupConditionIsAskedOncePerRunForTheWholeGroup) {
  flags = Flags{true, true};
  auto app = test::headless_app();
  int runs = 0;
  auto count = engine::system([&](World&) { ++runs; }, "member");
  app.add_systems(engine::Update, engine::group({count, count, count}).run_if(cond_a));
  app.update_frames(2);
  // Three members over two frames make 6 runs. Asking the condition for each member would also
  // make 6 calls, where one per frame makes 2.
  EXPECT_EQ(runs, 6);
  EXPECT_EQ(flags.a_calls, 2);
}

TEST(Conditions, AGroupAndItsMembersConditionsMustAllHold) {
  flags = Flags{true, false};
  auto app = test::headless_app();
  std::vector<std::string> ran;
  app.add_systems(engine::Update,
                  engine::group({engine::system([&](World&) { ran.push_back("plain"); }, "plain"),
                                 engine::system([&](World&) { ran.push_back("own"); }, "own")
                                     .run_if(cond_b)})
                      .run_if(cond_a));
  app.update();
  // The group's condition holds and lets "plain" run, while "own" is still held back by its second
  // condition.
  EXPECT_EQ(ran, (std::vector<std::string>{"plain"}));
}

struct Settings {
  int volume = 0;
  friend bool operator==(const Settings&, const Settings&) = default;
};
bool settings_changed(const World& world) {
  return world.is_resource_changed<Settings>();
}

TEST(Conditions, AChangedResourceConditionHoldsOncePerChange) {
  auto app = test::headless_app();
  app.insert_resource(Settings{});
  int frame = 0;
  // Changes made by a system before the gated ones, in frames 3, 4 and 6; frame 5 writes an
  // equal value, which is no change.
  app.add_systems(engine::Update, engine::system(
                                      [&](World& world) {
                                        ++frame;
                                        // Taking the mutable handle does not count as a change by
                                        // itself: it is taken in each frame, yet the gated systems
                                        // stay idle in frames 2 and 7.
                                        auto settings = world.resource_mut<Settings>();
                                        if (frame == 3 || frame == 4 || frame == 6)
                                          settings->volume = frame;
                                        // The volume is still 4 from frame 4, so the values
                                        // compare equal and frame 5 is missing from the lists.
                                        if (frame == 5) settings.set_if_neq(Settings{4});
                                      },
                                      "settings editor"));
  std::vector<int> own, library;
  // The editor was registered earlier and runs first, so a change is noticed in the frame that
  // makes it, and the frame number read here is already the new one.
  app.add_systems(engine::Update, engine::system([&](World&) { own.push_back(frame); }, "own")
                                      .run_if(engine::condition<settings_changed>()));
  app.add_systems(
      engine::Update,
      engine::group({engine::system([&](World&) { library.push_back(frame); }, "library")})
          .run_if(engine::resource_changed<Settings>()));
  app.update_frames(7);
  EXPECT_EQ(own, (std::vector{1, 3, 4, 6}));  // frame 1: inserted before the first run
  EXPECT_EQ(library, own);
}

}  // namespace
