#pragma once

#include <vector>

#include "engine/render/vulkan/mesh_draw.hpp"

namespace engine::render::vk {

/// Draws the camera's opaque and alpha-masked meshes, writing depth.
void record_opaque_pass(const MeshPassView& view, const std::vector<const PreparedDraw*>& draws);

}  // namespace engine::render::vk
