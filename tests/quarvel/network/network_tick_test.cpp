/*
 * Feeds frames of chosen lengths to a headless app and reads the NetworkTick resource, which
 * advances once per fixed step rather than once per frame. The count carries on from one block to
 * the next, so a screen change that reset it would show up at once.
 */
#include <gtest/gtest.h>

#include "src/network/network_tick.hpp"
#include "tests/support/harness/harness.hpp"

namespace quarvel::network {
namespace {

enum class Screen { Menu, Game };

TEST(NetworkTick, CountsFixedStepsAcrossStateChangesWithoutReset) {
  test::HeadlessApp app;
  app.insert_resource(engine::FixedTime::from_hz(60.0));
  app.init_state(Screen::Menu);
  app.add_plugins(NetworkPlugin{});
  app.update_frames(60);  // one second of 60 Hz frames
  EXPECT_EQ(app.world().resource<NetworkTick>().value, 60u);

  app.world().resource_mut<engine::NextState<Screen>>()->set(Screen::Game);
  app.update_frames(30);
  app.world().resource_mut<engine::NextState<Screen>>()->set(Screen::Menu);
  app.update_frames(30);
  EXPECT_EQ(app.world().resource<NetworkTick>().value, 120u);

  app.update_by(std::chrono::milliseconds(50));  // a slow frame takes three steps
  EXPECT_EQ(app.world().resource<NetworkTick>().value, 123u);
  // One step at 60 Hz is about 16.67 ms: 50 ms covers three, while 5 ms stays below a whole step.
  app.update_by(std::chrono::milliseconds(5));  // a short one may take none
  EXPECT_EQ(app.world().resource<NetworkTick>().value, 123u);
}

TEST(NetworkTick, KeepsValuesThatExistAlready) {
  test::HeadlessApp app;
  // Must come before add_plugins, because the test is about what the plugin finds already there.
  app.insert_resource(NetworkTick{500});
  app.add_plugins(NetworkPlugin{});
  EXPECT_EQ(app.world().resource<NetworkTick>().value, 500u);
  EXPECT_EQ(app.world().resource<NetworkStats>().rtt, 0.0);
}

}  // namespace
}  // namespace quarvel::network
