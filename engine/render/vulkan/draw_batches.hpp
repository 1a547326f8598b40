#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <vulkan/vulkan.h>
#include <glm/mat4x4.hpp>

#include "engine/render/frustum.hpp"
#include "engine/render/material.hpp"
#include "engine/render/visibility.hpp"
#include "engine/render/vulkan/gpu_assets.hpp"

namespace engine::render::vk {

/// A mesh draw of the frame resolved to GPU objects, with its bounds in the world.
struct DrawItem {
  const GpuMesh* mesh;
  const StandardMaterial* material;
  VkDescriptorSet material_set;
  std::uint32_t instance;  ///< its transforms in the frame's instance list
  RenderLayers layers;
  Sphere bounds;
  std::uint32_t alpha_mode;  ///< 0 opaque, 1 masked, 2 blended: the mesh pipeline it needs
  /// Equal for items drawn in one call: the material's asset index high, the mesh's low.
  std::uint64_t batch_key;
};

/// Instances of one mesh with one material, drawn with one call: `count` entries of the frame's
/// draw-instance list from `first`, each naming an instance.
struct DrawBatch {
  const DrawItem* item;  ///< the mesh and material they share
  std::uint32_t first;
  std::uint32_t count;
};

struct ViewBatches {
  std::vector<DrawBatch> opaque;       ///< opaque and masked, nearest first
  std::vector<DrawBatch> transparent;  ///< blended, farthest first
};

// Both take `items` grouped by batch key (items of one batch side by side).

/// The items a camera sees (its layers, inside its frustum), appended to `draw_instances` and
/// batched: opaque batches and the instances within them front to back, so nearer surfaces hide
/// farther ones before they are shaded; blended ones back to front, neighbours with the same
/// mesh and material merged.
void batch_view(std::span<const DrawItem> items, const Frustum& frustum,
                const glm::mat4& view_from_world, RenderLayers layers,
                std::vector<std::uint32_t>& draw_instances, ViewBatches& out);

/// The shadow casters (not blended) of a light on `layers` inside a shadow map's `frustum`.
void batch_shadow_casters(std::span<const DrawItem> items, const Frustum& frustum,
                          RenderLayers layers, std::vector<std::uint32_t>& draw_instances,
                          std::vector<DrawBatch>& out);

}  // namespace engine::render::vk
