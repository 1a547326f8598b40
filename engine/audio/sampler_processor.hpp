#pragma once
// A sample player with its own effect chain: the sample (once or repeating) times the
// player's volume, then an optional volume stage, then an optional spatial stage (the sample's
// channels summed and panned and attenuated by gains the frame thread works out from the
// positions). The whole chain is one pass over the sample, written or added straight into the
// node it feeds.

#include <atomic>
#include <optional>

#include "engine/audio/mixer_node.hpp"
#include "engine/audio/spatial.hpp"
#include "engine/audio/volume.hpp"

namespace engine::audio {

struct SamplerChain {
  bool loop = false;
  float player_volume = 1.0f;
  std::optional<GainRamp> volume;
  std::optional<StereoGains> spatial;  // the first gains, when the chain pans
};

class SamplerProcessor final : public MixerNode {
 public:
  explicit SamplerProcessor(const SamplerChain& chain);

  const float* process(float* input, bool has_input, uint32_t frames) override;
  bool mixes_into() const override { return true; }
  bool mix_into(float* destination, bool accumulate, uint32_t frames) override;
  void apply(const NodeParam& param) override;

  // A one-shot that has played to its end, or a stopped player. Read from any thread.
  bool finished() const { return finished_.load(std::memory_order_acquire); }

 private:
  // Each frame's left and right gain for this block: constant; the pan in a straight line from
  // (left, right) by the steps, times `scale`; or, while the volume ramps, one per frame in
  // left_gains_ and right_gains_.
  struct BlockGains {
    enum class Kind : uint8_t { Constant, Ramp, PerFrame };
    Kind kind = Kind::Constant;
    float left = 1.0f;
    float right = 1.0f;
    float scale = 1.0f;
    float left_step = 0.0f;
    float right_step = 0.0f;
  };
  BlockGains block_gains(uint32_t frames);

  const SampleData* sample_ = nullptr;
  size_t position_ = 0;
  bool loop_;
  float player_volume_;
  std::optional<GainRamp> volume_;
  bool spatial_;
  StereoGains gains_;         // reached at the end of the last block
  StereoGains target_gains_;  // reached over the next block
  alignas(64) float left_gains_[kBlockFrames];
  alignas(64) float right_gains_[kBlockFrames];
  std::atomic<bool> finished_{false};
};

}  // namespace engine::audio
