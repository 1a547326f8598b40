#pragma once
// The world's lights: one light entity per definition, queued after the static pieces.

#include <vector>

#include "engine/ecs/commands.hpp"
#include "src/protocol/world_geometry_records.hpp"

namespace quarvel::world {

// Queues the lights in list order. Colours are sRGB; intensities pass unchanged; shadow and
// other settings keep the renderer's defaults. Every light takes part in volumetric fog.
void spawn_world_lights(engine::Commands& commands, const std::vector<protocol::LightDef>& lights);

}  // namespace quarvel::world
