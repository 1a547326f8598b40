#pragma once
// The positional model: equal-power panning by the source's direction in the listener's frame
// (+x right, +y up, -z ahead) and inverse-distance attenuation clamped to a near and far
// distance: gain = reference / (reference + rolloff * (clamp(d, reference, max) - reference)),
// so with rolloff 1 every doubling of the distance beyond the reference costs 6.02 dB.

#include <optional>

#include <glm/glm.hpp>

namespace engine::audio {

struct SpatialPanner {
  float reference_distance = 1.0f;
  float rolloff = 1.0f;
  float max_distance = 1000.0f;
};

struct StereoGains {
  float left = 1.0f;
  float right = 1.0f;
  friend bool operator==(const StereoGains&, const StereoGains&) = default;
};

float distance_gain(const SpatialPanner& panner, float distance);

// Gains for a source at `relative`, its position in the listener's frame. A source at the
// listener plays centred; non-finite input gives nothing.
std::optional<StereoGains> spatial_gains(const SpatialPanner& panner, glm::vec3 relative);

}  // namespace engine::audio
