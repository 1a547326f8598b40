#pragma once
// Queued despawn of every entity that carries one of the given markers, with its descendants:
// how the clean-ups close a game.

#include "engine/ecs/world.hpp"

namespace client {

template <class... Markers>
void despawn_all_with(engine::World& world) {
  auto despawn = [&world]<class Marker>() {
    for (auto [entity] : world.query<engine::Entity, engine::With<Marker>>())
      world.commands().entity(entity).despawn_recursive();
  };
  (despawn.template operator()<Markers>(), ...);
}

}  // namespace client
