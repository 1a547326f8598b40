#pragma once
// The graphics settings applied to the world: light shadows and volumetric light, the lamps'
// shadows by their distance from the camera, the lights inside world-object models, world
// objects hidden beyond the render distance, and the anisotropy of the world's textures.

#include <vector>

#include "engine/ecs/world.hpp"

namespace client::net {

// On a world object whose model lights were configured.
struct LightsConfigured {};

// Volumetric light only while shadows are on.
bool effective_volumetric(bool volumetric_lighting, bool shadows_enabled);

// Every descendant of `entity` (not itself), depth first, each child before its descendants.
void configure_light_tree(const engine::World& world, engine::Entity entity,
                          std::vector<engine::Entity>& out);

// Gives the lights of each world object's model, once it has children, the shadow and volumetric
// settings, and marks the object `LightsConfigured`.
void configure_scene_lights(engine::World& world);
// Every light follows the shadow and volumetric settings when they change (the first run
// counts), and every new light from the moment it appears, so a later game starts with them too.
void update_lights_on_settings_change(engine::World& world);
// The lamps cast shadows (and scatter in fog) only within the shadow distance of the camera.
void update_shadow_distance_culling(engine::World& world);
// World objects beyond the render distance from the camera are hidden.
void update_distance_culling(engine::World& world);
// The world's PBR textures take the anisotropy setting when it changes (the first run counts),
// and so does each image that arrives later: it was read with the value of its load.
void update_world_texture_anisotropy(engine::World& world);

}  // namespace client::net
