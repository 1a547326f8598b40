#pragma once
// The surface kind of a static piece, carried as a component. It picks collision and footstep
// sounds; friction and restitution are the same for every kind. Logs print it by its variant
// name (the protocol's formatter).

#include "src/protocol/debug_format.hpp"
#include "src/protocol/world_geometry_records.hpp"

namespace quarvel::physics {

using SurfaceMaterial = protocol::SurfaceMaterial;

}  // namespace quarvel::physics
