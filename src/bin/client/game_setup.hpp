#pragma once
// What every stay in a game needs before the first server message: the ambient light, the main
// camera from the settings, the crosshair, and the overlays of the parts that have one.

#include "engine/ecs/world.hpp"

namespace client {

// Degrees to radians as the camera's field of view takes them.
inline constexpr float kDegreesToRadians = 0.017453292f;

void setup_game(engine::World& world);

}  // namespace client
