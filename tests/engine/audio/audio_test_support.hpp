/*
 * Ties samples and engine to one format: sine_sample goes through stereo_sample, which marks the
 * data as two channels at kRate, and manual_engine mixes at that same rate.
 */
#pragma once
// Shared by the engine's audio tests: samples made in memory and an engine that mixes only when
// the test renders.

#include <memory>

#include "engine/audio/audio_engine.hpp"
#include "engine/audio/offline.hpp"
#include "tests/support/fixtures/sound_files.hpp"
#include "tests/support/fixtures/sound_levels.hpp"

namespace test {

inline constexpr uint32_t kRate = 48000;

// Takes interleaved left and right values, so the count should be even.
inline std::shared_ptr<const engine::audio::SampleData> stereo_sample(std::vector<float> samples) {
  return std::make_shared<engine::audio::SampleData>(
      engine::audio::SampleData{kRate, 2, std::move(samples)});
}

// The length is in seconds: 0.1 gives 4800 frames, or 9600 floats, with the same sine on both
// channels.
inline std::shared_ptr<const engine::audio::SampleData> sine_sample(double amplitude,
                                                                     double seconds = 1.0,
                                                                     double frequency = 1000.0) {
  return stereo_sample(sine_wave(frequency, amplitude, seconds, kRate, 2));
}

inline std::unique_ptr<engine::audio::AudioEngine> manual_engine(uint32_t voice_limit = 128) {
  return std::make_unique<engine::audio::AudioEngine>(
      engine::audio::AudioEngineConfig{.output = engine::audio::OutputKind::Manual,
                                       .sample_rate = kRate,
                                       .voice_limit = voice_limit});
}

}  // namespace test
