#pragma once

#include <vector>

#include "engine/render/vulkan/mesh_draw.hpp"

namespace engine::render::vk {

/// Draws the camera's blended meshes over the opaque ones, back to front, without writing depth.
void record_transparent_pass(const MeshPassView& view, std::vector<const PreparedDraw*> draws);

}  // namespace engine::render::vk
