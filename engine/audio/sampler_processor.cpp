#include "engine/audio/sampler_processor.hpp"

#include <algorithm>
#include <cstring>

namespace engine::audio {

namespace {

// How a sample's frames become stereo: mono on both sides, stereo side by side, or stereo
// summed into one panned signal.
enum class Layout { Mono, Stereo, StereoSum };

// Four floats in one register (SSE on x86-64, NEON on ARM); the loops below work on four
// frames at a time, two interleaved stereo frames per register.
using Float4 = float __attribute__((vector_size(16)));

Float4 load4(const float* from) {
  Float4 value;
  std::memcpy(&value, from, sizeof value);
  return value;
}

void store4(float* to, Float4 value) {
  std::memcpy(to, &value, sizeof value);
}

// The left and right gains of four frames, interleaved like the frames: (l0 r0 l1 r1) and
// (l2 r2 l3 r3).
struct GainPairs {
  Float4 low, high;
};

GainPairs interleave(Float4 left, Float4 right) {
  return {__builtin_shufflevector(left, right, 0, 4, 1, 5),
          __builtin_shufflevector(left, right, 2, 6, 3, 7)};
}

// The gain sources of a block, asked for frame `i` of the run being mixed (`four`: frames i
// to i + 3). All of them give exactly the gains the frames would have one at a time.
struct ConstantGains {
  float left, right;
  GainPairs four(int) const {
    const Float4 pair{left, right, left, right};
    return {pair, pair};
  }
  float left_at(int) const { return left; }
  float right_at(int) const { return right; }
};

// The pan moving in a straight line over the block under a steady volume: the block's frame
// n (from 1) has scale * (from + step * n). Worked out as it goes, not stored.
struct RampGains {
  float scale, from_left, from_right, left_step, right_step;
  int first;  // the block's frame index of this run's frame 0
  GainPairs four(int i) const {
    const Float4 n = static_cast<float>(first + i + 1) + Float4{0.0f, 1.0f, 2.0f, 3.0f};
    return interleave(scale * (from_left + left_step * n), scale * (from_right + right_step * n));
  }
  float left_at(int i) const {
    return scale * (from_left + left_step * static_cast<float>(first + i + 1));
  }
  float right_at(int i) const {
    return scale * (from_right + right_step * static_cast<float>(first + i + 1));
  }
};

// One stored gain per frame, while the volume ramps.
struct FrameGains {
  const float* left;
  const float* right;
  GainPairs four(int i) const { return interleave(load4(left + i), load4(right + i)); }
  float left_at(int i) const { return left[i]; }
  float right_at(int i) const { return right[i]; }
};

template <Layout L, bool Accumulate, class Gains>
void mix_frames(const float* __restrict source, float* __restrict destination, int count,
                const Gains& gains) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    Float4 low, high;  // frames i, i + 1 and i + 2, i + 3 as stereo pairs
    if constexpr (L == Layout::Mono) {
      const Float4 mono = load4(source + i);
      low = __builtin_shufflevector(mono, mono, 0, 0, 1, 1);
      high = __builtin_shufflevector(mono, mono, 2, 2, 3, 3);
    } else {
      low = load4(source + 2 * i);
      high = load4(source + 2 * i + 4);
      if constexpr (L == Layout::StereoSum) {
        low += __builtin_shufflevector(low, low, 1, 0, 3, 2);
        high += __builtin_shufflevector(high, high, 1, 0, 3, 2);
      }
    }
    const GainPairs gain = gains.four(i);
    low *= gain.low;
    high *= gain.high;
    if constexpr (Accumulate) {
      low += load4(destination + 2 * i);
      high += load4(destination + 2 * i + 4);
    }
    store4(destination + 2 * i, low);
    store4(destination + 2 * i + 4, high);
  }
  for (; i < count; ++i) {
    float left, right;
    if constexpr (L == Layout::Mono) {
      left = right = source[i];
    } else if constexpr (L == Layout::Stereo) {
      left = source[2 * i];
      right = source[2 * i + 1];
    } else {
      left = right = source[2 * i] + source[2 * i + 1];
    }
    left *= gains.left_at(i);
    right *= gains.right_at(i);
    if constexpr (Accumulate) {
      destination[2 * i] += left;
      destination[2 * i + 1] += right;
    } else {
      destination[2 * i] = left;
      destination[2 * i + 1] = right;
    }
  }
}

template <class Gains>
void mix_run(Layout layout, bool accumulate, const float* source, float* destination, int count,
             const Gains& gains) {
  auto with = [&]<Layout L>() {
    if (accumulate) {
      mix_frames<L, true>(source, destination, count, gains);
    } else {
      mix_frames<L, false>(source, destination, count, gains);
    }
  };
  switch (layout) {
    case Layout::Mono:
      with.template operator()<Layout::Mono>();
      break;
    case Layout::Stereo:
      with.template operator()<Layout::Stereo>();
      break;
    case Layout::StereoSum:
      with.template operator()<Layout::StereoSum>();
      break;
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
  if (!volume_ramps) {
    const float gain = base * (volume_ ? volume_->current() : 1.0f);
    if (!pan_ramps) {
      return {.kind = BlockGains::Kind::Constant,
              .left = gain * (spatial_ ? gains_.left : 1.0f),
              .right = gain * (spatial_ ? gains_.right : 1.0f)};
    }
    const float step = 1.0f / static_cast<float>(frames);
    const BlockGains ramp{.kind = BlockGains::Kind::Ramp,
                          .left = gains_.left,
                          .right = gains_.right,
                          .scale = gain,
                          .left_step = (target_gains_.left - gains_.left) * step,
                          .right_step = (target_gains_.right - gains_.right) * step};
    gains_ = target_gains_;
    return ramp;
  }
  volume_->fill(left_gains_, frames);
  // Locals and restrict pointers, so the compiler knows the writes touch nothing else.
  float* __restrict left = left_gains_;
  float* __restrict right = right_gains_;
  if (spatial_) {
    const StereoGains from = gains_;
    const float step = 1.0f / static_cast<float>(frames);
    const float left_step = (target_gains_.left - from.left) * step;
    const float right_step = (target_gains_.right - from.right) * step;
    // A signed index: SSE2 converts only signed integers to floats in bulk.
    for (int i = 0; i < static_cast<int>(frames); ++i) {
      const float gain = base * left[i];
      const float t = static_cast<float>(i + 1);
      left[i] = gain * (from.left + left_step * t);
      right[i] = gain * (from.right + right_step * t);
    }
  } else {
    for (uint32_t i = 0; i < frames; ++i) {
      left[i] *= base;
      right[i] = left[i];
    }
  }
  gains_ = target_gains_;
  return {.kind = BlockGains::Kind::PerFrame};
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
    const int run = static_cast<int>(count);
    switch (gains.kind) {
      case BlockGains::Kind::Constant:
        mix_run(layout, accumulate, source, out, run, ConstantGains{gains.left, gains.right});
        break;
      case BlockGains::Kind::Ramp:
        mix_run(layout, accumulate, source, out, run,
                RampGains{gains.scale, gains.left, gains.right, gains.left_step, gains.right_step,
                          static_cast<int>(written)});
        break;
      case BlockGains::Kind::PerFrame:
        mix_run(layout, accumulate, source, out, run,
                FrameGains{left_gains_ + written, right_gains_ + written});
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
