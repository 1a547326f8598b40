/*
 * Converts quaternions to yaw, pitch and roll in radians and back, with the same Ry * Rx * Rz
 * order both ways.
 */
#include "engine/transform/yaw_pitch_roll.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

YawPitchRoll yaw_pitch_roll(glm::quat rotation) {
  // The rotation is Ry(yaw) * Rx(pitch) * Rz(roll); glm's matrices are indexed [column][row].
  const glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
  // Rounding can push the sine just past 1, where asin returns NaN.
  const float sin_pitch = std::clamp(-m[2][1], -1.0f, 1.0f);
  YawPitchRoll angles;
  angles.pitch = std::asin(sin_pitch);
  // Near the poles yaw and roll turn about one axis, so roll stays 0.
  if (std::abs(sin_pitch) < 0.99999f) {
    angles.yaw = std::atan2(m[2][0], m[2][2]);
    angles.roll = std::atan2(m[0][1], m[1][1]);
  } else {
    angles.yaw = std::atan2(-m[0][2], m[0][0]);
  }
  return angles;
}

glm::quat from_yaw_pitch_roll(float yaw, float pitch, float roll) {
  return glm::angleAxis(yaw, glm::vec3(0, 1, 0)) * glm::angleAxis(pitch, glm::vec3(1, 0, 0)) *
         glm::angleAxis(roll, glm::vec3(0, 0, 1));
}

}  // namespace engine
