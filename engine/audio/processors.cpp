#include "engine/audio/processors.hpp"

#include <algorithm>
#include <cmath>

namespace engine::audio {

const float* PassProcessor::process(float* input, bool has_input, uint32_t) {
  return has_input ? input : nullptr;
}

const float* GainProcessor::process(float* input, bool has_input, uint32_t frames) {
  if (!has_input || gain_.is_silent()) {
    gain_.advance(frames);
    return nullptr;
  }
  gain_.apply(input, frames);
  return input;
}

void GainProcessor::apply(const NodeParam& param) {
  if (param.kind == NodeParam::Kind::Volume) gain_.set(param.a, param.frames, param.b);
}

MainProcessor::MainProcessor(uint32_t sample_rate)
    : hold_frames_(static_cast<uint32_t>(kHoldSeconds * static_cast<float>(sample_rate))),
      release_(1.0f - std::exp(-1.0f / (kReleaseSeconds * static_cast<float>(sample_rate)))) {}

bool MainProcessor::settled_and_quiet(const float* input, uint32_t frames) const {
  // The release step rounds to nothing once the gain is (nearly) back at unity.
  if (gain_ + (1.0f - gain_) * release_ != gain_) return false;
  const float gain = gain_;
  // A non-number fails the comparison too, and must take the loop's way. (A count, not a
  // flag: the compiler vectorizes the sum.)
  uint32_t loud = 0;
  for (size_t k = 0; k < size_t{frames} * kChannels; ++k) {
    loud += !(std::abs(input[k]) * gain <= kCeiling);
  }
  return loud == 0;
}

const float* MainProcessor::process(float* input, bool has_input, uint32_t frames) {
  if (!has_input) {
    hold_ = 0;
    gain_ += (1.0f - gain_) * (1.0f - std::pow(1.0f - release_, static_cast<float>(frames)));
    return nullptr;
  }
  if (settled_and_quiet(input, frames)) {
    // Nothing to limit and a gain that no longer moves: the loop below would only scale.
    hold_ -= std::min(hold_, frames);
    if (gain_ != 1.0f) {
      const float gain = gain_;
      for (size_t k = 0; k < size_t{frames} * kChannels; ++k) input[k] *= gain;
    }
    return input;
  }
  for (uint32_t i = 0; i < frames; ++i) {
    float left = input[2 * i];
    float right = input[2 * i + 1];
    if (!std::isfinite(left)) left = 0.0f;
    if (!std::isfinite(right)) right = 0.0f;
    const float peak = std::max(std::abs(left), std::abs(right));
    if (hold_ > 0) {
      --hold_;
    } else {
      gain_ += (1.0f - gain_) * release_;
    }
    if (peak * gain_ > kCeiling) {
      gain_ = kCeiling / peak;
      hold_ = hold_frames_;
    }
    input[2 * i] = std::clamp(left * gain_, -1.0f, 1.0f);
    input[2 * i + 1] = std::clamp(right * gain_, -1.0f, 1.0f);
  }
  return input;
}

}  // namespace engine::audio
