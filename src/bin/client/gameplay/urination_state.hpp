#pragma once
// The local player's urine stream, as the player state sent to the server reports it.

#include <optional>

#include "engine/ecs/entity.hpp"

namespace client::gameplay::urine {

struct UrinationState {
  std::optional<engine::Entity> stream;
  float level = 1.0f;  // the supply, 0 (empty) to 1 (full)
  bool is_urinating = false;
};

}  // namespace client::gameplay::urine
