#include "engine/audio/spatial.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine::audio {

float distance_gain(const SpatialPanner& panner, float distance) {
  const float reference = std::max(panner.reference_distance, 1e-3f);
  const float clamped = std::clamp(distance, reference, std::max(panner.max_distance, reference));
  return reference / (reference + std::max(panner.rolloff, 0.0f) * (clamped - reference));
}

std::optional<StereoGains> spatial_gains(const SpatialPanner& panner, glm::vec3 relative) {
  if (!std::isfinite(relative.x) || !std::isfinite(relative.y) || !std::isfinite(relative.z)) {
    return std::nullopt;
  }
  const float distance = glm::length(relative);
  // -1 fully left, +1 fully right; a source at the listener is centred.
  const float pan = distance > 1e-6f ? std::clamp(relative.x / distance, -1.0f, 1.0f) : 0.0f;
  const float angle = (pan + 1.0f) * std::numbers::pi_v<float> / 4.0f;
  const float gain = distance_gain(panner, distance);
  // cos(pi / 2) comes out a hair below zero in floats.
  return StereoGains{std::max(std::cos(angle), 0.0f) * gain,
                     std::max(std::sin(angle), 0.0f) * gain};
}

}  // namespace engine::audio
