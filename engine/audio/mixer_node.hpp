#pragma once
// What the mixer thread runs: nodes that turn a block of summed input into a block of output.
// Nodes are created and destroyed on the frame thread; the mixer only calls them, hands them
// parameter changes and marks them released when it has let go of them.

#include <atomic>
#include <cstdint>

#include "engine/audio/sample.hpp"

namespace engine::audio {

// Frames mixed per pass: about 5 ms at 48 kHz.
inline constexpr uint32_t kBlockFrames = 256;
inline constexpr uint32_t kBlockSamples = kBlockFrames * kChannels;

// A parameter change, applied by the mixer between blocks.
struct NodeParam {
  enum class Kind : uint8_t { Volume, PlayerVolume, Sample, SpatialGains, Stop };
  Kind kind = Kind::Volume;
  float a = 0.0f;       // gain / left gain
  float b = 0.0f;       // minimum gain / right gain
  uint32_t frames = 0;  // ramp length
  const SampleData* sample = nullptr;
};

class MixerNode {
 public:
  virtual ~MixerNode() = default;

  // Mixer thread: the block's output for `frames` frames of `input` (the summed input when
  // `has_input`, else unspecified), or null for silence. Nodes work in place and may return
  // `input` itself.
  virtual const float* process(float* input, bool has_input, uint32_t frames) = 0;

  // Nodes that make sound from nothing may write (or, with `accumulate`, add) it straight into
  // the input of the one node they feed, sparing a copy. False: silent, nothing written.
  virtual bool mixes_into() const { return false; }
  virtual bool mix_into(float* /*destination*/, bool /*accumulate*/, uint32_t /*frames*/) {
    return false;
  }

  // Mixer thread: takes a parameter change.
  virtual void apply(const NodeParam&) {}

  alignas(64) float input[kBlockSamples];
  // Set by the mixer once it holds no reference to the node; the frame thread may then free it.
  std::atomic<bool> released{false};
};

}  // namespace engine::audio
