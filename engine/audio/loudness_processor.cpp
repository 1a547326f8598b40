/*
 * Feeds each block to libebur128 and, once enough frames have gone by, publishes the results
 * through atomics. process and publish share the plain period fields and belong to the mixing
 * thread; reading touches only the atomics.
 */
#include "engine/audio/loudness_processor.hpp"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine::audio {

namespace {
// Stands in for missing input, so process must not be given more samples than this holds.
constexpr float kSilence[kBlockSamples] = {};
}

struct LoudnessProcessor::Meter {
  explicit Meter(uint32_t sample_rate)
      : state(ebur128_init(kChannels, sample_rate, EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM)) {
    // Only running out of memory makes this fail, which ends the program like any allocation.
    if (!state) std::abort();
  }
  ~Meter() { ebur128_destroy(&state); }
  ebur128_state* state;
};

// 48000 Hz gives 2400 frames, a twentieth of a second; the lower bound keeps the period from being
// zero.
LoudnessProcessor::LoudnessProcessor(uint32_t sample_rate)
    : meter_(std::make_unique<Meter>(sample_rate)),
      period_frames_(std::max<uint32_t>(sample_rate / 20, 1)) {}

// Defined here because destroying the unique_ptr needs the complete Meter.
LoudnessProcessor::~LoudnessProcessor() = default;

const float* LoudnessProcessor::process(float* input, bool has_input, uint32_t frames) {
  const float* samples = has_input ? input : kSilence;
  // Silence is measured too, so the momentary loudness falls when the input stops.
  ebur128_add_frames_float(meter_->state, samples, frames);
  if (has_input) {
    for (uint32_t i = 0; i < frames; ++i) {
      for (uint32_t c = 0; c < kChannels; ++c) {
        period_peak_[c] = std::max(period_peak_[c], std::abs(samples[i * kChannels + c]));
      }
    }
  }
  frames_in_period_ += frames;
  // Checked once per block, so a period may run over by less than one block.
  if (frames_in_period_ >= period_frames_) publish();
  // Null tells the mixer there is nothing to pass on.
  return has_input ? input : nullptr;
}

void LoudnessProcessor::publish() {
  double momentary = -HUGE_VAL;
  double integrated = -HUGE_VAL;
  ebur128_loudness_momentary(meter_->state, &momentary);
  ebur128_loudness_global(meter_->state, &integrated);
  momentary_.store(momentary, std::memory_order_relaxed);
  integrated_.store(integrated, std::memory_order_relaxed);
  for (uint32_t c = 0; c < kChannels; ++c) {
    peak_[c].store(period_peak_[c], std::memory_order_relaxed);
    period_peak_[c] = 0.0f;
  }
  frames_in_period_ = 0;
  // Stored last with release: a reader whose acquire load sees true also sees at least the first
  // period's values.
  measured_.store(true, std::memory_order_release);
}

LoudnessReading LoudnessProcessor::reading() const {
  LoudnessReading reading;
  reading.measured = measured_.load(std::memory_order_acquire);
  reading.momentary_lufs = momentary_.load(std::memory_order_relaxed);
  reading.integrated_lufs = integrated_.load(std::memory_order_relaxed);
  for (uint32_t c = 0; c < kChannels; ++c) {
    reading.peak[c] = peak_[c].load(std::memory_order_relaxed);
  }
  return reading;
}

}  // namespace engine::audio
