#pragma once

#include "engine/render/vulkan/mesh_draw.hpp"

namespace engine::render::vk {

/// Draws a camera's blended batches over the opaque ones, farthest first, without writing depth.
void record_transparent_pass(const MeshPassView& view, const ViewBatches& batches);

}  // namespace engine::render::vk
