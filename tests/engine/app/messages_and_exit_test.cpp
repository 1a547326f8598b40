/*
 * Covers messages passed between systems, the exit request that ends a run, and the handling of
 * repeated plugins. Messages are written by one system and read by others at their own pace, so
 * what a reader has seen depends on whether its schedule comes before or after the writer's.
 */
#include <gtest/gtest.h>

#include "engine/log/log.hpp"
#include "tests/support/harness/harness.hpp"

namespace {

using engine::World;

struct Ping {
  int id = 0;
};

TEST(Messages, EveryReaderSeesEachMessageExactlyOnce) {
  auto app = test::headless_app();
  app.add_message<Ping>();
  int next = 0;
  std::vector<int> early, late;
  auto reader = [](std::vector<int>& into) {
    // The capture refers to the vector given by the test, not to the parameter itself, so it stays
    // valid after the outer lambda returns.
    return [&into](World& world) {
      for (const Ping& ping : world.read_messages<Ping>()) into.push_back(ping.id);
    };
  };
  app.add_systems(engine::PreUpdate, engine::system(reader(early), "early reader"));
  app.add_systems(engine::Update, engine::system([&](World& world) {
    world.write_message(Ping{next++});
    world.write_message(Ping{next++});
  }, "writer"));
  app.add_systems(engine::Last, engine::system(reader(late), "late reader"));
  app.update_frames(3);
  EXPECT_EQ(early, (std::vector{0, 1, 2, 3}));  // a frame behind the writer
  EXPECT_EQ(late, (std::vector{0, 1, 2, 3, 4, 5}));
}

TEST(Messages, ExpireAfterTwoUpdates) {
  auto app = test::headless_app();
  app.add_message<Ping>();
  app.world().write_message(Ping{1});
  std::vector<size_t> visible;
  auto& messages = app.world().resource<engine::Messages<Ping>>();
  for (int i = 0; i < 3; ++i) {
    app.update();
    visible.push_back(messages.size());
  }
  // Written before the first update, the message outlasts that one and is gone after the second.
  EXPECT_EQ(visible, (std::vector<size_t>{1, 0, 0}));
}

TEST(MessagesDeathTest, AnUnregisteredTypeStopsNamingIt) {
  World world;
  EXPECT_DEATH(world.write_message(Ping{}), "Ping");
}

TEST(AppExit, RunReturnsTheRequestedCodeAndAnErrorWinsOverSuccess) {
  auto app = test::headless_app();
  int frames = 0;
  app.add_systems(engine::Update, engine::system([&](World& world) {
    if (++frames == 3) {
      // Success is written first, so a rule that took the first request would return 0 instead of
      // 7.
      world.write_message(engine::AppExit::success());
      world.write_message(engine::AppExit::error(7));
    }
  }, "quit on third frame"));
  app.set_runner([](engine::App& a) {
    for (;;) {
      a.update();
      // The check follows a full update, so the frame that asks for the exit still completes and
      // the count stops at 3.
      if (auto exit = a.take_exit()) return exit->code;
    }
  });
  EXPECT_EQ(app.run(), 7);
  EXPECT_EQ(frames, 3);
}

struct CountingPlugin {
  // A pointer lets the const build count, and lets both copies add to one total.
  int* builds;
  void build(engine::App&) const { ++*builds; }
};

TEST(Plugins, ASecondCopyOfAPluginIsSkipped) {
  int builds = 0;
  engine::log::Capture capture;
  engine::App app;
  app.add_plugins(CountingPlugin{&builds}, CountingPlugin{&builds});
  EXPECT_EQ(builds, 1);
  EXPECT_TRUE(app.has_plugin<CountingPlugin>());
  EXPECT_TRUE(capture.contains("added twice"));
}

}  // namespace
