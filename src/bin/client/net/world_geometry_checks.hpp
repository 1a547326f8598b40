#pragma once
// The server's static world as the client takes it: at most kMaxWorldPieces pieces and
// kMaxWorldLights lights, and none placed outside any world, sized not above nothing or past
// any world, or with a light number that is not a number. A refused piece or light is left out
// with a warning; the rest of the world is built.

#include "src/bin/client/state.hpp"
#include "src/protocol/world_geometry_records.hpp"

namespace client::net {

void keep_usable_geometry(ClientState& state, quarvel::protocol::WorldGeometryDef& world);

}  // namespace client::net
