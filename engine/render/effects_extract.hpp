#pragma once
// The frame's share of the sky, exposure, fog and particle components, copied out of the world
// beside the meshes and lights.

#include "engine/ecs/world.hpp"
#include "engine/render/frame.hpp"

namespace engine::render {

/// The camera entity's sky, environment light, auto exposure and fog settings, into its view.
void extract_camera_effects(const World& world, Entity camera, CameraView& view);

/// Whether the light on `entity` lights fog volumes.
bool is_volumetric_light(const World& world, Entity entity);

/// Fog volumes, the particles of playing effects, and the frame's duration.
void extract_effects(World& world, RenderFrame& frame);

}  // namespace engine::render
