#pragma once
// Where a remote player looks, from the yaw and look pitch the server sends: the head turned by
// the yaw about the vertical axis, then by the pitch about its sideways axis.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/transform/yaw_pitch_roll.hpp"

namespace client::gameplay::player {

inline glm::quat head_rotation(float yaw, float pitch) {
  return engine::from_yaw_pitch_roll(yaw, pitch, 0.0f);
}

// (-sin y cos x, sin x, -cos y cos x): the head's forward, -Z turned.
inline glm::vec3 view_direction(float yaw, float pitch) {
  return head_rotation(yaw, pitch) * glm::vec3(0.0f, 0.0f, -1.0f);
}

}  // namespace client::gameplay::player
