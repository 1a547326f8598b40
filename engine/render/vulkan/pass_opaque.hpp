#pragma once

#include "engine/render/vulkan/mesh_draw.hpp"

namespace engine::render::vk {

/// Draws a camera's opaque and alpha-masked batches, nearest first, writing depth.
void record_opaque_pass(const MeshPassView& view, const ViewBatches& batches);

}  // namespace engine::render::vk
