#pragma once
// Volumes as the game states them (a linear factor or decibels) and the ramp that moves a
// gain to a new value over a smoothing time, so a change never clicks.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace engine::audio {

class Volume {
 public:
  static constexpr Volume linear(float factor) { return Volume(factor, false); }
  static constexpr Volume decibels(float db) { return Volume(db, true); }

  bool is_decibels() const { return decibels_; }
  // The value as given: a factor, or decibels.
  float value() const { return value_; }
  float linear_gain() const { return decibels_ ? std::pow(10.0f, value_ / 20.0f) : value_; }
  float as_decibels() const { return decibels_ ? value_ : 20.0f * std::log10(value_); }
  friend bool operator==(const Volume&, const Volume&) = default;

 private:
  constexpr Volume(float value, bool decibels) : value_(value), decibels_(decibels) {}
  float value_ = 1.0f;
  bool decibels_ = false;
};

// A gain that follows its target in a straight line over a fixed number of frames. Targets
// below the minimum gain are silence.
class GainRamp {
 public:
  GainRamp() = default;
  GainRamp(float gain, uint32_t ramp_frames, float min_gain)
      : current_(gated(gain, min_gain)),
        target_(current_),
        ramp_frames_(ramp_frames),
        min_gain_(min_gain) {}

  void set(float gain, uint32_t ramp_frames, float min_gain) {
    min_gain_ = min_gain;
    ramp_frames_ = ramp_frames;
    target_ = gated(gain, min_gain);
    remaining_ = ramp_frames_;
    if (remaining_ == 0) current_ = target_;
    step_ = remaining_ ? (target_ - current_) / static_cast<float>(remaining_) : 0.0f;
  }

  // Multiplies `frames` interleaved stereo frames in place.
  void apply(float* samples, uint32_t frames) {
    uint32_t i = 0;
    for (; i < frames && remaining_ > 0; ++i) {
      current_ += step_;
      if (--remaining_ == 0) current_ = target_;
      samples[2 * i] *= current_;
      samples[2 * i + 1] *= current_;
    }
    const float gain = current_;
    for (size_t k = 2 * size_t{i}; k < 2 * size_t{frames}; ++k) samples[k] *= gain;
  }

  // Moves the ramp on by `frames` without touching any samples (for silent input).
  void advance(uint32_t frames) {
    if (remaining_ == 0) return;
    if (frames >= remaining_) {
      remaining_ = 0;
      current_ = target_;
    } else {
      remaining_ -= frames;
      current_ += step_ * static_cast<float>(frames);
    }
  }

  // Writes the gain of each of the next `frames` frames and moves the ramp on.
  void fill(float* gains, uint32_t frames) {
    uint32_t i = 0;
    for (; i < frames && remaining_ > 0; ++i) {
      current_ += step_;
      if (--remaining_ == 0) current_ = target_;
      gains[i] = current_;
    }
    std::fill(gains + i, gains + frames, current_);
  }

  bool ramping() const { return remaining_ > 0; }
  // Silent now and staying silent: the caller may skip its work.
  bool is_silent() const { return current_ == 0.0f && target_ == 0.0f; }
  float current() const { return current_; }
  float target() const { return target_; }

 private:
  static float gated(float gain, float min_gain) { return gain < min_gain ? 0.0f : gain; }

  float current_ = 1.0f;
  float target_ = 1.0f;
  float step_ = 0.0f;
  uint32_t remaining_ = 0;
  uint32_t ramp_frames_ = 0;
  float min_gain_ = 0.0f;
};

}  // namespace engine::audio
