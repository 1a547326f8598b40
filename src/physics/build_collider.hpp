#pragma once
// Turns the collision shapes that the server describes into physics colliders.

#include "engine/physics/collider.hpp"
#include "src/protocol/asset_records.hpp"

namespace quarvel::physics {

// The collider of `data`. Never fails: a shape that cannot be built, from unusable numbers or
// an empty list, becomes the fallback box (a cube of edge 0.5) with one warning.
engine::physics::Collider build_collider(const protocol::ColliderData& data);

// The cube that stands in for an unusable shape.
engine::physics::Collider fallback_collider();

}  // namespace quarvel::physics
