/*
 * Counts fixed steps: the plugin registers the counter and adds the system that raises it by one
 * in `FixedUpdate`.
 */
#include "src/network/network_tick.hpp"

namespace quarvel::network {

void increment_network_tick(engine::World& world) {
  world.resource_mut<NetworkTick>()->value += 1;
}

void NetworkPlugin::build(engine::App& app) const {
  app.init_resource<NetworkTick>();
  app.init_resource<NetworkStats>();
  app.add_systems(engine::FixedUpdate, engine::system<increment_network_tick>());
}

}  // namespace quarvel::network
