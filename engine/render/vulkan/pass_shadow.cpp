#include "engine/render/vulkan/pass_shadow.hpp"

#include "engine/render/vulkan/mesh_draw.hpp"

namespace engine::render::vk {
namespace {

/// Records the casters of every shadow view, keeping bindings and state from one view to the
/// next (they outlast a rendering pass), so each view costs little more than its draws.
class CasterRecorder {
 public:
  CasterRecorder(VkCommandBuffer cmd, Pipelines& pipelines) : cmd_(cmd), pipelines_(pipelines) {}

  void view(const glm::mat4& clip_from_world, std::span<const DrawBatch> batches) {
    vkCmdPushConstants(cmd_, pipelines_.shadow_layout, kStages, 0, sizeof(glm::mat4),
                       &clip_from_world);
    for (const DrawBatch& batch : batches) {
      const DrawItem& item = *batch.item;
      bool masked = item.alpha_mode == 1;
      VkPipeline pipeline = masked ? pipelines_.shadow_mask : pipelines_.shadow_opaque;
      if (pipeline != bound_pipeline_) {
        vkCmdBindPipeline(cmd_, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        bound_pipeline_ = pipeline;
      }
      if (masked && item.material != bound_material_) {
        const StandardMaterial& m = *item.material;
        float alpha[12] = {m.base_color.a,
                           m.alpha_mode.cutoff,
                           m.base_color_texture ? 1.0f : 0.0f,
                           0.0f,
                           m.uv_transform[0][0],
                           m.uv_transform[1][0],
                           m.uv_transform[2][0],
                           0.0f,
                           m.uv_transform[0][1],
                           m.uv_transform[1][1],
                           m.uv_transform[2][1],
                           0.0f};
        vkCmdPushConstants(cmd_, pipelines_.shadow_layout, kStages, sizeof(glm::mat4),
                           sizeof(alpha), alpha);
        vkCmdBindDescriptorSets(cmd_, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines_.shadow_layout, 1,
                                1, &item.material_set, 0, nullptr);
        bound_material_ = item.material;
      }
      draw_batch(cmd_, batch, bound_mesh_);
    }
  }

 private:
  static constexpr VkShaderStageFlags kStages =
      VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
  VkCommandBuffer cmd_;
  Pipelines& pipelines_;
  VkPipeline bound_pipeline_ = VK_NULL_HANDLE;
  const StandardMaterial* bound_material_ = nullptr;
  const GpuMesh* bound_mesh_ = nullptr;
};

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
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines.shadow_layout, 0, 1,
                          &scene_set, 0, nullptr);
  vkCmdSetCullMode(cmd, VK_CULL_MODE_NONE);
  CasterRecorder casters(cmd, pipelines);
  VkExtent2D viewport{};
  for (const ShadowView& view : plan.shadow_views) {
    VkExtent2D extent = maps.image(view.kind).extent;
    begin_depth_pass(cmd, maps.layer_view(view.kind, view.layer), extent);
    if (extent.width != viewport.width || extent.height != viewport.height) {
      set_viewport(cmd, extent);
      viewport = extent;
    }
    casters.view(view.clip_from_world, std::span<const DrawBatch>(plan.shadow_batches)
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
