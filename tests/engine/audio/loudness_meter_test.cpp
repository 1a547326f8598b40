/*
 * Plays known tones into the main bus, connects that bus to a loudness meter and compares the
 * reading with values worked out by hand. Each test builds the graph first, renders a stretch of
 * time and then reads the meter, because a reading covers just the audio mixed so far.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/audio/audio_test_support.hpp"

namespace {

using namespace engine::audio;

// The reference case of EBU Tech 3341: a 1 kHz sine at -23 dBFS in both channels measures
// -23 LUFS.
TEST(LoudnessMeter, MeasuresTheReferenceToneAtMinus23Lufs) {
  auto engine = test::manual_engine();
  NodeId meter = engine->add_meter();
  ASSERT_TRUE(engine->connect(engine->main_bus(), meter));  // listening to the main bus
  // Turns decibels into a sine amplitude: 10^(-23/20) is about 0.0708, which the peak checks below
  // expect again within 1 %.
  const double amplitude = std::pow(10.0, -23.0 / 20.0);
  auto player = engine->add_sampler({.sample = test::sine_sample(amplitude), .loop = true});
  ASSERT_TRUE(engine->connect(*player, engine->main_bus()));
  EXPECT_FALSE(engine->meter_reading(meter).measured);

  render_seconds(*engine, 3.0);
  LoudnessReading reading = engine->meter_reading(meter);
  EXPECT_TRUE(reading.measured);
  EXPECT_NEAR(reading.momentary_lufs, -23.0, 0.1);
  EXPECT_NEAR(reading.integrated_lufs, -23.0, 0.1);
  EXPECT_NEAR(reading.peak[0], amplitude, amplitude * 0.01);
  EXPECT_NEAR(reading.peak[1], amplitude, amplitude * 0.01);

  // Ten decibels down through a volume node in front of a second meter.
  auto volume = engine->add_volume({.volume = Volume::decibels(-10.0f)});
  NodeId second = engine->add_meter();
  ASSERT_TRUE(engine->connect(engine->main_bus(), *volume));
  ASSERT_TRUE(engine->connect(*volume, second));
  render_seconds(*engine, 1.0);
  EXPECT_NEAR(engine->meter_reading(second).momentary_lufs, -33.0, 0.1);
}

TEST(LoudnessMeter, SilenceReadsAsNoLoudnessAndAPeakOfZero) {
  auto engine = test::manual_engine();
  NodeId meter = engine->add_meter();
  ASSERT_TRUE(engine->connect(engine->main_bus(), meter));
  auto player = engine->add_sampler({.sample = test::sine_sample(0.5, 0.2), .loop = false});
  ASSERT_TRUE(engine->connect(*player, engine->main_bus()));
  render_seconds(*engine, 0.2);
  // The 400 ms momentary window is half tone and half silence here: about -6 LUFS less 3 dB gives
  // -9, just above the bound.
  EXPECT_GT(engine->meter_reading(meter).momentary_lufs, -10.0);
  // One second outlasts the window, so none of the tone is left in the reading.
  render_seconds(*engine, 1.0);
  LoudnessReading reading = engine->meter_reading(meter);
  EXPECT_TRUE(reading.measured);
  EXPECT_LT(reading.momentary_lufs, -70.0);
  EXPECT_EQ(reading.peak[0], 0.0f);
}

}  // namespace
