/*
 * Drives a headless app with chosen frame lengths and checks the timing resources that the
 * diagnostics plugin fills. One test covers the frame time history and its smoothed average, the
 * other the list of systems that ran in the last frame. Both read the resources after an update,
 * since that is when the figures describe a finished frame.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

#include "engine/app/diagnostics.hpp"
#include "tests/support/harness/harness.hpp"

namespace {

TEST(FrameTimeDiagnostics, KeepsTheLastFramesAndASmoothedRate) {
  using namespace std::chrono_literals;
  auto app = test::headless_app();
  app.add_plugins(engine::FrameTimeDiagnosticsPlugin{});
  // The average has to sit at 10 ms before the slow frame. One that climbed from zero with a
  // weight of 2/121 would still be about 0.36 ms short after 200 frames, far outside the 1e-9
  // tolerance below.
  app.update_frames(200, 10ms);
  app.update_by(40ms);
  const auto& diagnostics = app.world().resource<engine::FrameTimeDiagnostics>();
  EXPECT_EQ(diagnostics.frame_times_ms.size(), engine::FrameTimeDiagnostics::kHistory);
  EXPECT_DOUBLE_EQ(diagnostics.last_frame_time_ms(), 40.0);
  // One slow frame moves the smoothed value by 2/121 of the difference.
  EXPECT_NEAR(diagnostics.smoothed_frame_time_ms, 10.0 + 30.0 * 2.0 / 121.0, 1e-9);
  EXPECT_NEAR(diagnostics.fps(), 1000.0 / (10.0 + 30.0 * 2.0 / 121.0), 1e-6);
}

TEST(SystemTimes, NameEverySystemThatRanWithItsTimeAndRuns) {
  using namespace std::chrono_literals;
  auto app = test::headless_app();
  app.add_plugins(engine::FrameTimeDiagnosticsPlugin{});
  app.insert_resource(engine::FixedTime::from_hz(60));
  app.add_systems(
      engine::Update,
      engine::system([](engine::World&) { std::this_thread::sleep_for(2ms); }, "slow system"));
  app.add_systems(engine::FixedUpdate, engine::system([](engine::World&) {}, "fixed system"));
  app.add_systems(engine::Update, engine::system([](engine::World&) {}, "never runs")
                                      .run_if(engine::Condition(
                                          [](const engine::World&) { return false; }, "never")));
  app.update_by(50ms);  // three fixed steps

  std::map<std::string, engine::SystemTime> by_name;
  for (const auto& time : app.world().resource<engine::SystemTimes>().last_frame) {
    by_name[std::string(time.name)] = time;
  }
  // Indexing the map inserts a default entry for a missing name, so presence and absence are
  // tested with contains.
  ASSERT_TRUE(by_name.contains("slow system"));
  EXPECT_EQ(by_name["slow system"].schedule, "Update");
  EXPECT_EQ(by_name["slow system"].runs, 1);
  EXPECT_GE(by_name["slow system"].duration, 2ms);
  EXPECT_EQ(by_name["fixed system"].runs, 3);
  EXPECT_FALSE(by_name.contains("never runs"));

  app.update_by(1ms);  // no fixed step this time
  // Without this, the entry for the fixed system would survive from the 50 ms frame and hide that
  // the new list lacks it.
  by_name.clear();
  for (const auto& time : app.world().resource<engine::SystemTimes>().last_frame) {
    by_name[std::string(time.name)] = time;
  }
  EXPECT_FALSE(by_name.contains("fixed system"));
  EXPECT_EQ(by_name["slow system"].runs, 1);
}

}  // namespace
