#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/audio/mixer_node.hpp"
#include "engine/audio/spatial.hpp"
#include "tests/engine/audio/audio_test_support.hpp"

namespace {

using namespace engine::audio;

TEST(SpatialGains, PanByDirectionWithEqualPower) {
  struct Case {
    glm::vec3 relative;
    float left, right;
  };
  const float centre = std::sqrt(0.5f);
  const Case cases[] = {
      {{0, 0, -1}, centre, centre},  // ahead
      {{0, 0, 1}, centre, centre},   // behind
      {{0, 1, 0}, centre, centre},   // above
      {{0, 0, 0}, centre, centre},   // at the listener
      {{1, 0, 0}, 0.0f, 1.0f},       // right
      {{-1, 0, 0}, 1.0f, 0.0f},      // left
      // ahead and to the right: pan = 0.7071, angle = (1 + pan) * pi / 4
      {{1, 0, -1}, 0.22801432f, 0.97365778f},
  };
  for (const Case& c : cases) {
    auto gains = spatial_gains({.reference_distance = 10.0f}, c.relative);
    ASSERT_TRUE(gains);
    EXPECT_NEAR(gains->left, c.left, 1e-6f) << c.relative.x << "," << c.relative.z;
    EXPECT_NEAR(gains->right, c.right, 1e-6f) << c.relative.x << "," << c.relative.z;
    EXPECT_NEAR(gains->left * gains->left + gains->right * gains->right, 1.0f, 1e-6f);
  }
}

TEST(SpatialGains, EachDoublingOfTheDistanceCostsSixDecibels) {
  const SpatialPanner panner{.reference_distance = 1.0f, .rolloff = 1.0f, .max_distance = 100.0f};
  struct Case {
    float distance;
    double db;
  };
  const Case cases[] = {{0.25f, 0.0},     {1.0f, 0.0},     {2.0f, -6.0206}, {4.0f, -12.0412},
                        {8.0f, -18.0618}, {100.0f, -40.0}, {1000.0f, -40.0}};
  for (const Case& c : cases) {
    EXPECT_NEAR(20.0 * std::log10(distance_gain(panner, c.distance)), c.db, 1e-4) << c.distance;
  }
  const SpatialPanner gentle{.reference_distance = 2.0f, .rolloff = 0.5f};
  EXPECT_FLOAT_EQ(distance_gain(gentle, 6.0f), 2.0f / (2.0f + 0.5f * 4.0f));
}

TEST(SpatialGains, NonFinitePositionsGiveNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(spatial_gains({}, {nan, 0, 0}));
  EXPECT_FALSE(spatial_gains({}, {0, inf, 0}));
  EXPECT_FALSE(spatial_gains({}, {0, 0, -inf}));
}

TEST(SpatialPlayer, ASourceToTheRightSoundsInTheRightChannelAtItsDistanceLevel) {
  auto engine = test::manual_engine();
  auto gains = spatial_gains({}, {2.0f, 0.0f, 0.0f});
  auto player =
      engine->add_sampler({.sample = test::sine_sample(0.5), .loop = true, .spatial = gains});
  ASSERT_TRUE(player);
  ASSERT_TRUE(engine->connect(*player, engine->main_bus()));
  // A quarter period past whole cycles, so the next block starts at the sine's crest.
  auto out = render_seconds(*engine, 0.5 + 12.0 / test::kRate);
  const size_t frames = out.size() / 2;
  EXPECT_LT(test::channel_rms(out, 0, 0, frames), 1e-6);
  // 2 m away: half the level of the source at the reference distance.
  EXPECT_NEAR(test::channel_rms_db(out, 1, 0, frames), test::to_db(0.5 / std::sqrt(2.0)) - 6.0206,
              0.01);

  // Moving it ahead spreads it evenly, without a jump between two samples.
  ASSERT_TRUE(engine->set_spatial_gains(*player, *spatial_gains({}, {0.0f, 0.0f, -2.0f})));
  out = render_seconds(*engine, 0.5);
  EXPECT_NEAR(test::channel_rms(out, 0, 4800, 24000), test::channel_rms(out, 1, 4800, 24000), 1e-6);
  float largest_step = 0.0f;
  for (size_t i = 1; i < 512; ++i)
    largest_step = std::max(largest_step, std::abs(out[2 * i] - out[2 * i - 2]));
  // Jumping to the new gain would step the left channel by 0.177 at once; the ramp keeps the
  // steps to what the 1 kHz sine itself moves (0.023) and a little more.
  EXPECT_LT(largest_step, 0.025f);
}

// The mixer works out the moving pan as it goes and in runs of four frames; a loop that wraps
// inside the block splits it into runs of odd lengths, which must all stay on the one line.
TEST(SpatialPlayer, APanChangeMovesInAStraightLineOverTheBlockWhereverTheLoopWraps) {
  struct Case {
    const char* name;
    uint32_t channels;
  };
  for (const Case c : {Case{"mono", 1}, Case{"stereo, summed", 2}}) {
    auto engine = test::manual_engine();
    // A level of 0.25 (summed and halved for stereo), looping every 101 frames.
    auto sample = std::make_shared<SampleData>(SampleData{test::kRate, c.channels, {}});
    sample->samples.assign(101 * c.channels, 0.25f);
    const StereoGains from = *spatial_gains({}, {-1.0f, 0.0f, 0.0f});
    const StereoGains to = *spatial_gains({}, {1.0f, 0.0f, 0.0f});
    // Two players on one bus: the first writes the bus's input, the second adds to it.
    for (int i = 0; i < 2; ++i) {
      auto player = engine->add_sampler({.sample = sample, .loop = true, .spatial = from});
      ASSERT_TRUE(player) << c.name;
      ASSERT_TRUE(engine->connect(*player, engine->main_bus()));
      ASSERT_TRUE(engine->set_spatial_gains(*player, to));
    }
    const std::vector<float> out = render_seconds(*engine, 2.0 * kBlockFrames / test::kRate);
    for (uint32_t n = 0; n < 2 * kBlockFrames; ++n) {
      const float t = std::min(static_cast<float>(n + 1) / kBlockFrames, 1.0f);
      EXPECT_NEAR(out[2 * n], 0.5f * (from.left + (to.left - from.left) * t), 1e-6f)
          << c.name << ", frame " << n;
      EXPECT_NEAR(out[2 * n + 1], 0.5f * (from.right + (to.right - from.right) * t), 1e-6f)
          << c.name << ", frame " << n;
    }
  }
}

}  // namespace
