#pragma once
// The mixer-side nodes without state of their own beyond a gain: buses, volume nodes and the
// main bus with its output limiter.

#include "engine/audio/mixer_node.hpp"
#include "engine/audio/volume.hpp"

namespace engine::audio {

// Passes its input on unchanged.
class PassProcessor final : public MixerNode {
 public:
  const float* process(float* input, bool has_input, uint32_t frames) override;
};

// Multiplies its input by a smoothed gain.
class GainProcessor final : public MixerNode {
 public:
  explicit GainProcessor(GainRamp gain) : gain_(gain) {}
  const float* process(float* input, bool has_input, uint32_t frames) override;
  void apply(const NodeParam& param) override;

 private:
  GainRamp gain_;
};

// The main bus: everything audible ends here. A peak limiter keeps the sum below full scale
// (instant attack, a 10 ms hold so a steady loud tone is turned down evenly rather than
// between its peaks, then a smooth release) so loud moments get quieter instead of clipping
// into noise; whatever still falls outside [-1, 1] or is not a number is cut.
class MainProcessor final : public MixerNode {
 public:
  static constexpr float kCeiling = 0.8912509f;  // -1 dBFS
  static constexpr float kHoldSeconds = 0.01f;
  static constexpr float kReleaseSeconds = 0.1f;

  explicit MainProcessor(uint32_t sample_rate);
  const float* process(float* input, bool has_input, uint32_t frames) override;

 private:
  // True when no frame of `input` would be limited and the gain stays as it is through them.
  bool settled_and_quiet(const float* input, uint32_t frames) const;

  uint32_t hold_frames_;
  float release_;  // per-frame share of the distance back to unity gain
  float gain_ = 1.0f;
  uint32_t hold_ = 0;
};

}  // namespace engine::audio
