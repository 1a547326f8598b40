#include "engine/audio/sampler_processor.hpp"

#include <algorithm>

namespace engine::audio {

namespace {

// How a sample's frames become stereo: mono on both sides, stereo side by side, or stereo
// summed into one panned signal.
enum class Layout { Mono, Stereo, StereoSum };

template <Layout L, bool Accumulate, bool Varying>
void mix_frames(const float* __restrict source, float* __restrict destination, uint32_t count,
                const float* __restrict left_gains, const float* __restrict right_gains,
                float left_gain, float right_gain) {
  for (uint32_t i = 0; i < count; ++i) {
    const float gl = Varying ? left_gains[i] : left_gain;
    const float gr = Varying ? right_gains[i] : right_gain;
    float left, right;
    if constexpr (L == Layout::Mono) {
      left = source[i] * gl;
      right = source[i] * gr;
    } else if constexpr (L == Layout::Stereo) {
      left = source[2 * i] * gl;
      right = source[2 * i + 1] * gr;
    } else {
      const float sum = source[2 * i] + source[2 * i + 1];
      left = sum * gl;
      right = sum * gr;
    }
    if constexpr (Accumulate) {
      destination[2 * i] += left;
      destination[2 * i + 1] += right;
    } else {
      destination[2 * i] = left;
      destination[2 * i + 1] = right;
    }
  }
}

template <Layout L>
void mix_layout(bool accumulate, bool varying, const float* source, float* destination,
                uint32_t count, const float* left_gains, const float* right_gains, float left_gain,
                float right_gain) {
  if (accumulate) {
    if (varying) {
      mix_frames<L, true, true>(source, destination, count, left_gains, right_gains, 0, 0);
    } else {
      mix_frames<L, true, false>(source, destination, count, nullptr, nullptr, left_gain,
                                 right_gain);
    }
  } else {
    if (varying) {
      mix_frames<L, false, true>(source, destination, count, left_gains, right_gains, 0, 0);
    } else {
      mix_frames<L, false, false>(source, destination, count, nullptr, nullptr, left_gain,
                                  right_gain);
    }
  }
}

}  // namespace

SamplerProcessor::SamplerProcessor(const SamplerChain& chain)
    : loop_(chain.loop),
      player_volume_(chain.player_volume),
      volume_(chain.volume),
      spatial_(chain.spatial.has_value()),
      gains_(chain.spatial.value_or(StereoGains{})),
      target_gains_(gains_) {}

void SamplerProcessor::apply(const NodeParam& param) {
  switch (param.kind) {
    case NodeParam::Kind::Volume:
      if (volume_) volume_->set(param.a, param.frames, param.b);
      break;
    case NodeParam::Kind::PlayerVolume:
      player_volume_ = param.a;
      break;
    case NodeParam::Kind::Sample:
      sample_ = param.sample;
      position_ = 0;
      break;
    case NodeParam::Kind::SpatialGains:
      target_gains_ = {param.a, param.b};
      break;
    case NodeParam::Kind::Stop:
      finished_.store(true, std::memory_order_release);
      break;
  }
}

SamplerProcessor::BlockGains SamplerProcessor::block_gains(uint32_t frames) {
  // Summing two channels before panning doubles the level; halve it back.
  const float base = player_volume_ * (spatial_ && sample_->channels == 2 ? 0.5f : 1.0f);
  const bool volume_ramps = volume_ && volume_->ramping();
  // The pan gains move to their new values in a straight line over the block, so a moving
  // source does not click.
  const bool pan_ramps = spatial_ && !(gains_ == target_gains_);
  if (!volume_ramps && !pan_ramps) {
    const float gain = base * (volume_ ? volume_->current() : 1.0f);
    return {false, gain * (spatial_ ? gains_.left : 1.0f), gain * (spatial_ ? gains_.right : 1.0f)};
  }
  if (volume_) {
    volume_->fill(left_gains_, frames);
  } else {
    std::fill_n(left_gains_, frames, 1.0f);
  }
  const float step = 1.0f / static_cast<float>(frames);
  const float left_step = (target_gains_.left - gains_.left) * step;
  const float right_step = (target_gains_.right - gains_.right) * step;
  for (uint32_t i = 0; i < frames; ++i) {
    const float gain = base * left_gains_[i];
    const float t = static_cast<float>(i + 1);
    left_gains_[i] = spatial_ ? gain * (gains_.left + left_step * t) : gain;
    right_gains_[i] = spatial_ ? gain * (gains_.right + right_step * t) : gain;
  }
  gains_ = target_gains_;
  return {true, 0.0f, 0.0f};
}

bool SamplerProcessor::mix_into(float* destination, bool accumulate, uint32_t frames) {
  if (!sample_ || finished()) return false;
  const size_t length = sample_->frame_count();
  if (volume_ && volume_->is_silent()) {
    // Silent, but time goes on: a one-shot still ends when it would have.
    volume_->advance(frames);
    gains_ = target_gains_;
    position_ += frames;
    if (position_ >= length) {
      if (loop_ && length > 0) {
        position_ %= length;
      } else {
        finished_.store(true, std::memory_order_release);
      }
    }
    return false;
  }
  const BlockGains gains = block_gains(frames);
  const Layout layout = sample_->channels == 1 ? Layout::Mono
                        : spatial_             ? Layout::StereoSum
                                               : Layout::Stereo;
  uint32_t written = 0;
  while (written < frames) {
    if (position_ >= length) {
      if (!loop_ || length == 0) break;
      position_ = 0;
    }
    const auto count =
        static_cast<uint32_t>(std::min<size_t>(frames - written, length - position_));
    const float* source = sample_->samples.data() + position_ * sample_->channels;
    float* out = destination + written * kChannels;
    const float* left = left_gains_ + written;
    const float* right = right_gains_ + written;
    switch (layout) {
      case Layout::Mono:
        mix_layout<Layout::Mono>(accumulate, gains.varying, source, out, count, left, right,
                                 gains.left, gains.right);
        break;
      case Layout::Stereo:
        mix_layout<Layout::Stereo>(accumulate, gains.varying, source, out, count, left, right,
                                   gains.left, gains.right);
        break;
      case Layout::StereoSum:
        mix_layout<Layout::StereoSum>(accumulate, gains.varying, source, out, count, left, right,
                                      gains.left, gains.right);
        break;
    }
    position_ += count;
    written += count;
  }
  if (written < frames) {
    finished_.store(true, std::memory_order_release);
    if (!accumulate)
      std::fill(destination + written * kChannels, destination + frames * kChannels, 0.0f);
  }
  return written > 0;
}

const float* SamplerProcessor::process(float* input, bool, uint32_t frames) {
  // A player has no input of its own; its input buffer holds its output.
  return mix_into(input, false, frames) ? input : nullptr;
}

}  // namespace engine::audio
