#pragma once
// Sounds: `SampleData` is a decoded sound at the mixer's sample rate, interleaved 32-bit float
// frames of one channel (played on both sides) or two; mono stays mono in memory, half the size
// and half the reading for the mixer. `AudioSample` is the asset that holds it, shared, so
// that a sound the mixer still plays outlives the asset's last handle.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine::audio {

// The mixer's output: stereo.
inline constexpr uint32_t kChannels = 2;

struct SampleData {
  uint32_t sample_rate = 0;
  uint32_t channels = 2;  // 1 or 2
  std::vector<float> samples;

  size_t frame_count() const { return channels ? samples.size() / channels : 0; }
  double duration_seconds() const {
    return sample_rate ? static_cast<double>(frame_count()) / sample_rate : 0.0;
  }
};

// The asset type of sound files (Ogg Vorbis, MP3, WAV): `Handle<AudioSample>`.
struct AudioSample {
  std::shared_ptr<const SampleData> data;
};

}  // namespace engine::audio
