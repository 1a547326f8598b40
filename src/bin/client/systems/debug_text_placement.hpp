#pragma once
// The debug overlay's text stands in the window's top-left corner, and the server-metrics and
// audio panels rise from the bottom-left one high enough to reach it in windows of the usual
// heights: while either shows, the text moves to its right, so neither covers the other.

#include "engine/ecs/world.hpp"

namespace client::systems {

void place_debug_info_text(engine::World& world);

}  // namespace client::systems
