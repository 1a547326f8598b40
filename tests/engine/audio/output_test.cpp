#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/engine/audio/audio_test_support.hpp"

namespace {

using namespace engine::audio;
using namespace std::chrono_literals;

// The outputs that mix on a thread of their own: a one-shot ends in about its own length of
// wall time, while the frame thread goes on changing the graph. An output that fell behind may
// catch up, so the pace is measured from `opened`, taken before the output started: no output
// mixes more than a block ahead of the time since then.
void plays_in_real_time(AudioEngine& engine, std::chrono::steady_clock::time_point opened) {
  auto volume = engine.add_volume({});
  ASSERT_TRUE(engine.connect(*volume, engine.main_bus()));
  auto player = engine.add_sampler({.sample = test::sine_sample(0.25, 0.05)});
  ASSERT_TRUE(engine.connect(*player, *volume));
  while (!engine.has_finished(*player) && std::chrono::steady_clock::now() - opened < 5s) {
    engine.set_volume(*volume, {.volume = Volume::linear(0.5f)});
    engine.update();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(engine.has_finished(*player));
  EXPECT_GE(std::chrono::steady_clock::now() - opened, 40ms);
  engine.remove(*player);
  engine.remove(*volume);
}

TEST(AudioOutput, SdlDummyDriverMixesOnItsCallbackThread) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto opened = std::chrono::steady_clock::now();
  AudioEngine engine({.output = OutputKind::Device});
  EXPECT_NE(engine.describe_output().find("dummy"), std::string::npos) << engine.describe_output();
  plays_in_real_time(engine, opened);
}

TEST(AudioOutput, NullOutputMixesAtRealTimePace) {
  const auto opened = std::chrono::steady_clock::now();
  AudioEngine engine({.output = OutputKind::Null, .sample_rate = test::kRate});
  plays_in_real_time(engine, opened);
}

}  // namespace
