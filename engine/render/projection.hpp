#pragma once

#include <optional>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/render/camera.hpp"

namespace engine::render {

/// Clip space for Vulkan from view space (right-handed, looking down -Z): y downwards on screen,
/// depth reversed (1 at the near plane, 0 at the far plane) for precision far away.
glm::mat4 clip_from_view(const Projection& projection, float aspect, float viewport_height);

/// Where `point` shows in a viewport of `size` (logical pixels, origin top left) seen through a
/// camera placed at `world_from_camera`; nothing when it lies outside the near and far planes
/// (or behind the camera).
std::optional<glm::vec2> world_to_viewport(const Projection& projection,
                                           const glm::mat4& world_from_camera, glm::vec2 size,
                                           glm::vec3 point);

/// Scale from HDR radiance to display values for an exposure of `ev100`.
float exposure_from_ev100(float ev100);

}  // namespace engine::render
