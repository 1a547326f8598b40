/*
 * Draws each gizmo range whose layers meet the camera's, from one shared vertex buffer that is
 * bound only once a range passes the test.
 */
#include "engine/render/vulkan/pass_gizmos.hpp"

namespace engine::render::vk {

void record_gizmo_pass(VkCommandBuffer cmd, Pipelines& pipelines, VkBuffer vertices,
                       const FramePlan& plan, const PlannedView& view) {
  bool bound = false;
  for (const GizmoRange& range : plan.gizmos) {
    if (!range.config.layers.intersects(view.camera->layers)) continue;
    if (!bound) {
      VkDeviceSize offset = 0;
      vkCmdBindVertexBuffers(cmd, 0, 1, &vertices, &offset);
      bound = true;
    }
    // The pipeline is chosen per range, so depth-tested and overlay groups may come in any order
    // and are drawn in plan order.
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS,
                      range.config.depth_test ? pipelines.gizmo_tested : pipelines.gizmo_overlay);
    vkCmdPushConstants(cmd, pipelines.gizmo_layout, VK_SHADER_STAGE_VERTEX_BIT, 0,
                       sizeof(view.clip_from_world), &view.clip_from_world);
    vkCmdDraw(cmd, range.count, 1, range.first, 0);
  }
}

}  // namespace engine::render::vk
