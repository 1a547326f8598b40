#pragma once
// Messages sent by the physics step for pairs where at least one body carries
// `CollisionEventsEnabled`. Each names the two entities, the one with the lower id first.

#include "engine/ecs/entity.hpp"

namespace engine::physics {

// The two bodies began to touch in this step; sent once until they part again.
struct CollisionStarted {
  Entity a;
  Entity b;
};

// The two bodies stopped touching in this step, or one of them stopped being a body.
struct CollisionEnded {
  Entity a;
  Entity b;
};

}  // namespace engine::physics
