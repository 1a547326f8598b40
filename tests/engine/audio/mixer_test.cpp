/*
 * Renders small audio graphs on the calling thread and compares the samples with values worked out
 * by hand. A test makes an engine, adds nodes, connects them towards the main bus and renders; the
 * graph refusals and the voice limit are checked through the engine's answers alone, without
 * rendering. Output is interleaved stereo: frame i has its left sample at 2 * i and its right one
 * at 2 * i + 1. A render also lets the mixer take the changes queued before it, so the order of
 * calls and renders matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/engine/audio/audio_test_support.hpp"

namespace {

using namespace engine::audio;
using test::kRate;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A looping sine player feeding `target`.
NodeId looping_sine(AudioEngine& engine, NodeId target, double amplitude = 0.25) {
  auto player = engine.add_sampler({.sample = test::sine_sample(amplitude), .loop = true});
  // EXPECT is needed here because ASSERT returns without a value, which does not compile in a
  // function that returns a NodeId.
  EXPECT_TRUE(player);
  EXPECT_TRUE(engine.connect(*player, target));
  return *player;
}

TEST(VolumeNode, LevelsFollowTheLinearOrDecibelValue) {
  struct Case {
    Volume volume;
    double expected_db;  // relative to the unchanged sine; NaN: silence
  };
  const Case cases[] = {
      {Volume::linear(1.0f), 0.0},
      {Volume::linear(0.5f), -6.0206},
      {Volume::linear(2.0f), 6.0206},
      {Volume::decibels(-12.0f), -12.0},
      {Volume::decibels(-40.0f), -40.0},
      {Volume::linear(0.00001f), -100.0},  // the minimum gain itself still sounds
      {Volume::linear(0.000009f), std::nan("")},
      {Volume::linear(0.0f), std::nan("")},
  };
  // The level of the untouched sine: an amplitude of 0.25 has an RMS of about 0.177, or -15.05 dB.
  // Subtracting it leaves the gain of the volume node alone, so linear 0.5 must show 20 *
  // log10(0.5) = -6.0206.
  const double reference_db = test::to_db(0.25 / std::sqrt(2.0));
  for (const Case& c : cases) {
    // A new engine for each case, so no gain or ramp carries over from the one before.
    auto engine = test::manual_engine();
    auto volume = engine->add_volume({.volume = c.volume});
    ASSERT_TRUE(volume);
    ASSERT_TRUE(engine->connect(*volume, engine->main_bus()));
    looping_sine(*engine, *volume);
    auto out = render_seconds(*engine, 0.5);
    if (std::isnan(c.expected_db)) {
      // Compared exactly: below the minimum gain the output has to be true zeros, not a very quiet
      // sine.
      EXPECT_EQ(test::peak(out), 0.0f) << c.volume.value();
    } else {
      EXPECT_NEAR(test::channel_rms_db(out, 0, 0, out.size() / 2) - reference_db, c.expected_db,
                  0.01)
          << c.volume.value();
    }
  }
}

TEST(VolumeNode, SmoothingReachesTheTargetIn15MsWithoutASampleStep) {
  // A constant input shows the gain sample by sample.
  auto engine = test::manual_engine();
  auto volume = engine->add_volume({.volume = Volume::linear(1.0f)});
  ASSERT_TRUE(engine->connect(*volume, engine->main_bus()));
  auto player = engine->add_sampler(
      {.sample = test::stereo_sample(std::vector<float>(2 * kRate, 0.5f)), .loop = true});
  ASSERT_TRUE(engine->connect(*player, *volume));
  // Lets the player and the gain of 1.0 settle, so the ramp below starts from a steady 0.5.
  render_seconds(*engine, 0.1);

  ASSERT_TRUE(
      engine->set_volume(*volume, {.volume = Volume::linear(0.25f), .smoothing_seconds = 0.015f}));
  auto out = render_seconds(*engine, 0.05);
  const size_t ramp = 720;  // 15 ms at 48 kHz
  float largest_step = 0.0f;
  for (size_t i = 1; i < out.size() / 2; ++i) {
    largest_step = std::max(largest_step, std::abs(out[2 * i] - out[2 * (i - 1)]));
  }
  // The ramp's last frame, index 719, lands on the target 0.5 * 0.25 = 0.125, while the frame
  // before is still above it. Together the two lines pin the length to 720 frames, neither shorter
  // nor longer.
  EXPECT_FLOAT_EQ(out[2 * (ramp - 1)], 0.125f);
  EXPECT_GT(out[2 * (ramp - 2)], 0.125f);
  EXPECT_FLOAT_EQ(out.back(), 0.125f);
  // 0.5 * 0.75 spread evenly over 720 samples (give or take float rounding).
  EXPECT_NEAR(largest_step, 0.375f / ramp, 1e-5f);

  // Without smoothing the same change is one step.
  ASSERT_TRUE(
      engine->set_volume(*volume, {.volume = Volume::linear(1.0f), .smoothing_seconds = 0.0f}));
  out = render_seconds(*engine, 0.01);
  // The very first sample already has the new gain.
  EXPECT_FLOAT_EQ(out[0], 0.5f);
}

TEST(Parameters, NonFiniteOrNegativeLevelsAreRefusedAndChangeNothing) {
  auto engine = test::manual_engine();
  auto volume = engine->add_volume({.volume = Volume::linear(0.5f)});
  ASSERT_TRUE(engine->connect(*volume, engine->main_bus()));
  auto player = looping_sine(*engine, *volume);
  // The peak is 0.25 * 0.5 = 0.125. Measuring the same thing after the refused calls shows that
  // none of them reached the mixer.
  const float before = test::peak(render_seconds(*engine, 0.1));

  EXPECT_FALSE(engine->add_volume({.volume = Volume::linear(kNaN)}));
  // Minus infinity decibels would come to a gain of zero, but it is refused for not being finite.
  // Silence is asked for with a linear volume of 0.
  EXPECT_FALSE(engine->add_volume({.volume = Volume::decibels(-kInf)}));
  EXPECT_FALSE(engine->add_volume({.volume = Volume::linear(1.0f), .smoothing_seconds = kNaN}));
  EXPECT_FALSE(engine->add_sampler({.sample = test::sine_sample(0.1), .volume = kInf}));
  EXPECT_FALSE(
      engine->add_sampler({.sample = test::sine_sample(0.1), .spatial = StereoGains{kNaN, 1.0f}}));
  EXPECT_FALSE(engine->set_volume(*volume, {.volume = Volume::linear(kInf)}));
  EXPECT_FALSE(engine->set_volume(*volume, {.volume = Volume::linear(-1.0f)}));
  EXPECT_FALSE(engine->set_volume(*volume, {.volume = Volume::decibels(kNaN)}));
  EXPECT_FALSE(engine->set_player_volume(player, kNaN));
  EXPECT_FLOAT_EQ(test::peak(render_seconds(*engine, 0.1)), before);

  // A finite but absurd level is only very loud: capped, then held by the limiter.
  EXPECT_TRUE(
      engine->set_volume(*volume, {.volume = Volume::decibels(1e6f), .smoothing_seconds = 0.0f}));
  // 1e6 dB would be a factor of 10^50000, far beyond what a float can hold, so without the cap the
  // gain would become infinite.
  EXPECT_LE(test::peak(render_seconds(*engine, 0.1)), 1.0f);
}

TEST(MainBus, LimitsLoudSumsBelowFullScaleWithoutDistortingThem) {
  auto engine = test::manual_engine();
  for (int i = 0; i < 8; ++i) looping_sine(*engine, engine->main_bus(), 0.9);  // sums to 7.2
  auto out = render_seconds(*engine, 1.0);
  // The ceiling 0.8912509 equals 10^(-1/20), one decibel below full scale. The small allowance is
  // for float rounding.
  EXPECT_LE(test::peak(out), 0.8912509f + 1e-6f);
  // After the attack the output is still the sine, only quieter: compare it with the best
  // scaled copy over the last half second.
  auto reference = test::sine_wave(1000.0, 1.0, 1.0, kRate, 2);
  // Least squares: dot / energy is the factor that brings the reference closest to the output.
  // What remains after subtracting the scaled reference is distortion. Clipping would flatten the
  // crests and show up here, while a plain change of level would not.
  double dot = 0.0, energy = 0.0;
  for (size_t i = out.size() / 2; i < out.size(); ++i) {
    dot += out[i] * reference[i];
    energy += reference[i] * reference[i];
  }
  const double scale = dot / energy;
  double error = 0.0, signal = 0.0;
  for (size_t i = out.size() / 2; i < out.size(); ++i) {
    error += std::pow(out[i] - scale * reference[i], 2);
    signal += std::pow(scale * reference[i], 2);
  }
  // A limiter that turned the sum down much too far would pass the distortion check, so the level
  // is checked as well.
  EXPECT_GT(scale, 0.8);
  EXPECT_LT(std::sqrt(error / signal), 0.02);  // under 2 % distortion, no clipping noise
}

TEST(MainBus, NeverPassesNonNumbersOrValuesBeyondFullScale) {
  auto engine = test::manual_engine();
  // 4800 frames last 0.1 s and 0.2 s are rendered, so the bad values come round twice. Output
  // after the first pass is checked too, where a NaN kept in the limiter's state would still show.
  std::vector<float> hostile(2 * 4800, 0.1f);
  // Indices 10 and 11 are the left and right of frame 5, and 12 and 13 those of frame 6, so both
  // channels get a non-number or infinity and then a huge finite value.
  hostile[10] = kNaN;
  hostile[11] = kInf;
  hostile[12] = -1e30f;
  hostile[13] = 3.0e38f;
  auto player = engine->add_sampler({.sample = test::stereo_sample(hostile), .loop = true});
  ASSERT_TRUE(engine->connect(*player, engine->main_bus()));
  auto out = render_seconds(*engine, 0.2);
  for (float value : out) {
    ASSERT_TRUE(std::isfinite(value));
    ASSERT_LE(std::abs(value), 1.0f);
  }
}

TEST(SamplePlayer, OneShotFinishesAtItsEndAndALoopKeepsPlaying) {
  auto engine = test::manual_engine();
  auto once = engine->add_sampler({.sample = test::sine_sample(0.25, 0.1)});
  auto loop = engine->add_sampler({.sample = test::sine_sample(0.25, 0.1), .loop = true});
  ASSERT_TRUE(engine->connect(*once, engine->main_bus()));
  ASSERT_TRUE(engine->connect(*loop, engine->main_bus()));
  // The sample lasts 0.1 s: after 0.09 s it must still be playing, and at 0.11 s it must be over.
  render_seconds(*engine, 0.09);
  EXPECT_FALSE(engine->has_finished(*once));
  render_seconds(*engine, 0.02);
  EXPECT_TRUE(engine->has_finished(*once));
  auto out = render_seconds(*engine, 1.0);
  EXPECT_FALSE(engine->has_finished(*loop));
  // The last 4800 frames hold 100 whole cycles of the 1 kHz sine, so the RMS comes out as
  // amplitude / sqrt(2) with no partial cycle to disturb it.
  EXPECT_NEAR(test::channel_rms(out, 0, out.size() / 2 - 4800, out.size() / 2),
              0.25 / std::sqrt(2.0), 1e-3);
}

// Without spatial gains, mono is copied to both sides and stereo passes unchanged. With them,
// stereo is first averaged to mono, (0.5 - 0.25) / 2 = 0.125, and then scaled per side: 0.125 *
// 0.7071 is about 0.088.
TEST(SamplePlayer, MonoPlaysOnBothSidesAndPanningSumsStereo) {
  struct Case {
    const char* name;
    uint32_t channels;
    std::vector<float> frame;
    std::optional<StereoGains> spatial;
    float left, right;
  };
  const float centre = std::sqrt(0.5f);
  const Case cases[] = {
      {"mono", 1, {0.5f}, std::nullopt, 0.5f, 0.5f},
      {"stereo", 2, {0.5f, -0.25f}, std::nullopt, 0.5f, -0.25f},
      {"mono panned right", 1, {0.5f}, StereoGains{0.0f, 1.0f}, 0.0f, 0.5f},
      {"stereo panned to the centre",
       2,
       {0.5f, -0.25f},
       StereoGains{centre, centre},
       0.125f * centre,
       0.125f * centre},
  };
  for (const Case& c : cases) {
    auto engine = test::manual_engine();
    std::vector<float> samples;
    // The same frame over and over makes a constant signal, so one output frame is enough to read
    // off the gains.
    for (int i = 0; i < 4800; ++i) samples.insert(samples.end(), c.frame.begin(), c.frame.end());
    auto player = engine->add_sampler(
        {.sample = std::make_shared<SampleData>(SampleData{kRate, c.channels, samples}),
         .loop = true,
         .spatial = c.spatial});
    ASSERT_TRUE(player) << c.name;
    ASSERT_TRUE(engine->connect(*player, engine->main_bus()));
    auto out = render_seconds(*engine, 0.01);
    // Indices 100 and 101 are the left and right samples of frame 50.
    EXPECT_FLOAT_EQ(out[100], c.left) << c.name;
    EXPECT_FLOAT_EQ(out[101], c.right) << c.name;
  }
}

TEST(SamplePlayer, WaitsSilentlyForItsSampleThenStartsFromTheBeginning) {
  auto engine = test::manual_engine();
  // A player may be made without a sample. Waiting does not count as finished, or a one-shot whose
  // sample arrives late would be over before it was heard.
  auto player = engine->add_sampler({.loop = false});
  ASSERT_TRUE(engine->connect(*player, engine->main_bus()));
  EXPECT_EQ(test::peak(render_seconds(*engine, 0.5)), 0.0f);
  EXPECT_FALSE(engine->has_finished(*player));
  // A sample at another rate is refused rather than played at the wrong pitch.
  EXPECT_FALSE(engine->set_sample(
      *player, std::make_shared<SampleData>(SampleData{44100, 2, {0.5f, 0.5f}})));
  // 960 floats are 480 stereo frames, so frame 479 is the last to sound and frame 480 is silent.
  // Hearing 0.5 at frame 0 shows that the half second of waiting skipped nothing.
  ASSERT_TRUE(engine->set_sample(*player, test::stereo_sample(std::vector<float>(960, 0.5f))));
  auto out = render_seconds(*engine, 0.02);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[2 * 479], 0.5f);
  EXPECT_FLOAT_EQ(out[2 * 480], 0.0f);
  EXPECT_TRUE(engine->has_finished(*player));
}

TEST(Graph, RefusesLoopsAndInputsToPlayers) {
  auto engine = test::manual_engine();
  NodeId a = engine->add_bus();
  NodeId b = engine->add_bus();
  NodeId c = engine->add_bus();
  auto player = engine->add_sampler({});
  EXPECT_TRUE(engine->connect(a, b));
  EXPECT_TRUE(engine->connect(b, c));
  // a already leads to b and b to c, so this edge would close a ring and leave no order in which
  // to mix the three.
  EXPECT_FALSE(engine->connect(c, a));
  EXPECT_FALSE(engine->connect(a, a));
  EXPECT_TRUE(engine->connect(engine->main_bus(), a));  // a meter may listen to the main bus
  // Refused because of the line before: the main bus now leads through a and b to c.
  EXPECT_FALSE(engine->connect(c, engine->main_bus()));
  EXPECT_FALSE(engine->connect(a, *player));
  EXPECT_FALSE(engine->connect(a, NodeId{999}));
}

TEST(Graph, ARemovedNodeFallsSilentAndItsIdIsFreedOnceTheMixerLetsGo) {
  auto engine = test::manual_engine();
  NodeId bus = engine->add_bus();
  ASSERT_TRUE(engine->connect(bus, engine->main_bus()));
  looping_sine(*engine, bus);
  EXPECT_GT(test::peak(render_seconds(*engine, 0.05)), 0.2f);
  engine->remove(bus);
  // The engine forgets the node at once. The mixer learns of it in the next render, and until then
  // the id must not be given to another node.
  EXPECT_FALSE(engine->contains(bus));
  EXPECT_EQ(test::peak(render_seconds(*engine, 0.05)), 0.0f);
  EXPECT_EQ(engine->add_bus(), bus);  // released, so reused
}

TEST(Graph, BusesSumTheirInputs) {
  auto engine = test::manual_engine();
  NodeId bus = engine->add_bus();
  ASSERT_TRUE(engine->connect(bus, engine->main_bus()));
  // Constant samples make the sum readable from a single output value: 0.125 + 0.25 - 0.0625 =
  // 0.3125, well below the limiter's ceiling.
  auto dc = [&](float value) {
    auto player = engine->add_sampler(
        {.sample = test::stereo_sample(std::vector<float>(9600, value)), .loop = true});
    EXPECT_TRUE(engine->connect(*player, bus));
  };
  dc(0.125f);
  dc(0.25f);
  dc(-0.0625f);
  EXPECT_FLOAT_EQ(render_seconds(*engine, 0.01).back(), 0.3125f);
}

TEST(VoiceLimit, StopsTheOldestOneShotAndNeverALoop) {
  // Three voices at most. A voice is held from the moment a player is added, so nothing needs to
  // be connected or rendered here.
  auto engine = test::manual_engine(3);
  auto add = [&](bool loop) {
    return engine->add_sampler({.sample = test::sine_sample(0.1), .loop = loop});
  };
  auto loop_a = add(true);
  auto once_b = add(false);
  auto once_c = add(false);
  ASSERT_TRUE(loop_a && once_b && once_c);
  // The limit is reached, so the oldest one-shot, once_b, has to give way. loop_a is older still
  // but is passed over because it loops.
  auto once_d = add(false);
  ASSERT_TRUE(once_d);
  EXPECT_TRUE(engine->has_finished(*once_b));
  EXPECT_FALSE(engine->has_finished(*loop_a));
  EXPECT_FALSE(engine->has_finished(*once_c));
  EXPECT_EQ(engine->voice_count(), 3u);

  auto loop_e = add(true);  // takes once_c's voice
  auto loop_f = add(true);  // takes once_d's voice
  ASSERT_TRUE(loop_e && loop_f);
  EXPECT_TRUE(engine->has_finished(*once_c));
  EXPECT_TRUE(engine->has_finished(*once_d));
  EXPECT_FALSE(add(false));  // only loops left
  // Removing a loop gives its voice back at once, without a render in between.
  engine->remove(*loop_e);
  EXPECT_TRUE(add(false));
}

}  // namespace
