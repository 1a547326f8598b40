#include "engine/render/vulkan/pass_shadow.hpp"

#include <cstring>

#include "engine/render/vulkan/mesh_draw.hpp"

namespace engine::render::vk {
namespace {

void record_casters(VkCommandBuffer cmd, Pipelines& pipelines, const glm::mat4& clip_from_world,
                    std::span<const DrawBatch> batches) {
  VkPipeline bound_pipeline = VK_NULL_HANDLE;
  const GpuMesh* bound_mesh = nullptr;
  ShadowConstants constants{};
  std::memcpy(constants.clip_from_world, &clip_from_world, sizeof(constants.clip_from_world));
  for (const DrawBatch& batch : batches) {
    const DrawItem& item = *batch.item;
    bool masked = item.alpha_mode == 1;
    VkPipeline pipeline = masked ? pipelines.shadow_mask : pipelines.shadow_opaque;
    if (pipeline != bound_pipeline) {
      vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
      vkCmdSetCullMode(cmd, VK_CULL_MODE_NONE);
      bound_pipeline = pipeline;
    }
    if (masked || batch.item == batches.front().item) {
      const StandardMaterial& m = *item.material;
      constants.alpha[0] = m.base_color.a;
      constants.alpha[1] = m.alpha_mode.cutoff;
      constants.alpha[2] = m.base_color_texture ? 1.0f : 0.0f;
      float rows[8] = {m.uv_transform[0][0], m.uv_transform[1][0], m.uv_transform[2][0], 0.0f,
                       m.uv_transform[0][1], m.uv_transform[1][1], m.uv_transform[2][1], 0.0f};
      std::memcpy(constants.uv_row0, rows, sizeof(rows));
      vkCmdPushConstants(cmd, pipelines.shadow_layout,
                         VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                         sizeof(constants), &constants);
      if (masked)
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines.shadow_layout, 1, 1,
                                &item.material_set, 0, nullptr);
    }
    draw_batch(cmd, batch, bound_mesh);
  }
}

}  // namespace

void record_shadow_pass(VkCommandBuffer cmd, Pipelines& pipelines, VkDescriptorSet scene_set,
                        const FramePlan& plan, ShadowMaps& maps) {
  if (plan.shadow_views.empty()) return;
  bool used[3] = {plan.directional_layers > 0, plan.spot_layers > 0, plan.point_cubes > 0};
  for (int kind = 0; kind < 3; ++kind) {
    if (used[kind])
      transition(cmd, maps.image(static_cast<ShadowKind>(kind)),
                 VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
  }
  for (const ShadowView& view : plan.shadow_views) {
    GpuImage& image = maps.image(view.kind);
    begin_depth_pass(cmd, maps.layer_view(view.kind, view.layer), image.extent);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines.shadow_layout, 0, 1,
                            &scene_set, 0, nullptr);
    record_casters(cmd, pipelines, view.clip_from_world,
                   std::span<const DrawBatch>(plan.shadow_batches)
                       .subspan(view.first_batch, view.batch_count));
    vkCmdEndRendering(cmd);
  }
  for (int kind = 0; kind < 3; ++kind) {
    if (used[kind])
      transition(cmd, maps.image(static_cast<ShadowKind>(kind)),
                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  }
}

}  // namespace engine::render::vk
