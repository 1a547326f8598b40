#pragma once
// What the physics gun holds and how, and the crosshair the game set-up spawns.

#include <optional>

#include <glm/gtc/quaternion.hpp>

#include "src/protocol/ids.hpp"

namespace client::gameplay::physgun {

struct PhysgunState {
  glm::quat target_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  std::optional<quarvel::protocol::WorldObjectId> held_object;
  float distance = 5.0f;
  float min_distance = 1.0f;
  float max_distance = 30.0f;
  bool rotating = false;  // mouse motion turns the held object instead of the view
};

// Marks the root of the screen-centre crosshair.
struct Crosshair {};

}  // namespace client::gameplay::physgun
