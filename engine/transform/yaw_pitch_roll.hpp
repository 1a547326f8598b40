#pragma once
// Rotations as the angles a camera is steered by: yaw about the vertical Y axis first, then
// pitch about X, then roll about Z.

#include <glm/gtc/quaternion.hpp>

namespace engine {

struct YawPitchRoll {
  float yaw = 0.0f;
  float pitch = 0.0f;  // within [-pi/2, pi/2]
  float roll = 0.0f;
};

// The angles of `rotation`; looking straight up or down, all the turn is put in the yaw.
YawPitchRoll yaw_pitch_roll(glm::quat rotation);

glm::quat from_yaw_pitch_roll(float yaw, float pitch, float roll = 0.0f);

}  // namespace engine
