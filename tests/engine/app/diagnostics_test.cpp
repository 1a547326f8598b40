#include <gtest/gtest.h>

#include "engine/app/diagnostics.hpp"
#include "tests/support/harness/harness.hpp"

namespace {

TEST(FrameTimeDiagnostics, KeepsTheLastFramesAndASmoothedRate) {
  using namespace std::chrono_literals;
  auto app = test::headless_app();
  app.add_plugins(engine::FrameTimeDiagnosticsPlugin{});
  app.update_frames(200, 10ms);
  app.update_by(40ms);
  const auto& diagnostics = app.world().resource<engine::FrameTimeDiagnostics>();
  EXPECT_EQ(diagnostics.frame_times_ms.size(), engine::FrameTimeDiagnostics::kHistory);
  EXPECT_DOUBLE_EQ(diagnostics.last_frame_time_ms(), 40.0);
  // One slow frame moves the smoothed value by 2/121 of the difference.
  EXPECT_NEAR(diagnostics.smoothed_frame_time_ms, 10.0 + 30.0 * 2.0 / 121.0, 1e-9);
  EXPECT_NEAR(diagnostics.fps(), 1000.0 / (10.0 + 30.0 * 2.0 / 121.0), 1e-6);
}

}  // namespace
