#pragma once

#include <cstdint>
#include <span>

#include <vulkan/vulkan.h>
#include <glm/mat4x4.hpp>

#include "engine/render/vulkan/draw_batches.hpp"
#include "engine/render/vulkan/pipelines.hpp"

namespace engine::render::vk {

/// What the mesh passes of one camera share: where they record, the frame's scene set and the
/// camera's view.
struct MeshPassView {
  VkCommandBuffer cmd;
  Pipelines& pipelines;
  VkDescriptorSet scene_set;
  std::uint32_t view_index;
  std::uint32_t features;                ///< `MeshFeature`s the view's pipelines include
  std::uint32_t first_directional_page;  ///< of the view's directional lights with shadows
};

/// Records `batches` with the mesh pipeline of each one's alpha mode: material constants,
/// culling, bindings (kept where neighbours share them), one instanced draw per batch.
void record_mesh_batches(const MeshPassView& view, std::span<const DrawBatch> batches);

/// Draws the batch's instances, binding its mesh's buffers unless `bound_mesh` (updated) has them.
void draw_batch(VkCommandBuffer cmd, const DrawBatch& batch, const GpuMesh*& bound_mesh);

/// The material flags the mesh shaders read.
std::uint32_t material_flags(const StandardMaterial& material);

}  // namespace engine::render::vk
