#pragma once

#include "engine/ecs/world.hpp"

namespace client::net {

// Puts the built-in router model into the asset cache, where the router world objects load it
// from, unless a file is there already (a startup pack may bring its own).
void install_router_model(engine::World& world);

}  // namespace client::net
