#pragma once

#include <cstdint>
#include <span>

#include <vulkan/vulkan.h>

#include "engine/render/vulkan/pipelines.hpp"
#include "engine/render/vulkan/scene_data.hpp"

namespace engine::render::vk {

/// What the mesh passes of one camera share: where they record, the frame's scene set and the
/// camera's view.
struct MeshPassView {
  VkCommandBuffer cmd;
  Pipelines& pipelines;
  VkDescriptorSet scene_set;
  std::uint32_t view_index;
  glm::mat4 view_from_world;
};

/// Records `draws` with the bound mesh pipeline: material constants, culling, bindings, one draw
/// each.
void record_mesh_draws(const MeshPassView& view, std::span<const PreparedDraw* const> draws);

}  // namespace engine::render::vk
