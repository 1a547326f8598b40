/*
 * Sizes a buffer from the engine's own rate and has one render call fill it; negative lengths give
 * an empty buffer.
 */
#include "engine/audio/offline.hpp"

#include <cmath>

namespace engine::audio {

std::vector<float> render_seconds(AudioEngine& engine, double seconds) {
  const auto frames =
      static_cast<size_t>(std::llround(std::max(seconds, 0.0) * engine.sample_rate()));
  std::vector<float> output(frames * kChannels);
  engine.render(output);
  return output;
}

}  // namespace engine::audio
