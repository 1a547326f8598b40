#pragma once
// A loudness meter (EBU R128 through libebur128): passes its input on and publishes, every
// 50 ms of audio, the momentary (400 ms) and integrated loudness in LUFS and each channel's
// sample peak over those 50 ms. Integration uses libebur128's histogram, so measuring never
// allocates on the mixer thread.

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/audio/mixer_node.hpp"

namespace engine::audio {

struct LoudnessReading {
  bool measured = false;  // at least one 50 ms period has been measured
  double momentary_lufs = -HUGE_VAL;
  double integrated_lufs = -HUGE_VAL;
  std::array<float, kChannels> peak{};  // linear
};

class LoudnessProcessor final : public MixerNode {
 public:
  explicit LoudnessProcessor(uint32_t sample_rate);
  ~LoudnessProcessor() override;

  const float* process(float* input, bool has_input, uint32_t frames) override;

  // The latest published reading; any thread.
  LoudnessReading reading() const;

 private:
  void publish();

  struct Meter;  // libebur128's state, kept out of this header
  std::unique_ptr<Meter> meter_;
  uint32_t period_frames_;
  uint32_t frames_in_period_ = 0;
  std::array<float, kChannels> period_peak_{};
  std::atomic<bool> measured_{false};
  std::atomic<double> momentary_{-HUGE_VAL};
  std::atomic<double> integrated_{-HUGE_VAL};
  std::array<std::atomic<float>, kChannels> peak_{};
};

}  // namespace engine::audio
