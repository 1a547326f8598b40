#pragma once
// A decoded sound at the mixer's sample rate: interleaved 32-bit float frames of one channel
// (played on both sides) or two. Mono stays mono in memory: half the size, and half the reading
// for the mixer.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::audio {

// The mixer's output: stereo.
inline constexpr uint32_t kChannels = 2;

struct AudioSample {
  uint32_t sample_rate = 0;
  uint32_t channels = 2;  // 1 or 2
  std::vector<float> samples;

  size_t frame_count() const { return channels ? samples.size() / channels : 0; }
  double duration_seconds() const {
    return sample_rate ? static_cast<double>(frame_count()) / sample_rate : 0.0;
  }
};

}  // namespace engine::audio
