#pragma once

#include <vulkan/vulkan.h>

#include "engine/render/vulkan/frame_plan.hpp"
#include "engine/render/vulkan/pipelines.hpp"

namespace engine::render::vk {

/// Draws the gizmo groups that share a layer with the camera, over its meshes.
void record_gizmo_pass(VkCommandBuffer cmd, Pipelines& pipelines, VkBuffer vertices,
                       const FramePlan& plan, const PlannedView& view);

}  // namespace engine::render::vk
