#pragma once

#include <glm/mat4x4.hpp>

#include "engine/render/camera.hpp"

namespace engine::render {

/// Clip space for Vulkan from view space (right-handed, looking down -Z): y downwards on screen,
/// depth reversed (1 at the near plane, 0 at the far plane) for precision far away.
glm::mat4 clip_from_view(const Projection& projection, float aspect, float viewport_height);

/// Scale from HDR radiance to display values for an exposure of `ev100`.
float exposure_from_ev100(float ev100);

}  // namespace engine::render
