/*
 * Redraws the shadow maps that are out of date and leaves the rest alone. It gathers the stale
 * views, moves the images they touch to the depth attachment layout, and opens one rendering pass
 * per run of views on the same page. Each view's tile is cleared and its casters drawn through a
 * recorder that skips repeated binds. Finally the touched images return to the layout in which
 * they are sampled.
 */
#include "engine/render/vulkan/pass_shadow.hpp"

#include "engine/render/vulkan/mesh_draw.hpp"

namespace engine::render::vk {
namespace {

/// Records the casters of every shadow view, keeping bindings and state from one view to the
/// next (they outlast a rendering pass), so each view costs little more than its draws.
class CasterRecorder {
 public:
  CasterRecorder(VkCommandBuffer cmd, Pipelines& pipelines) : cmd_(cmd), pipelines_(pipelines) {}

  // Draws one view's batches. The matrix changes with each view, while pipeline, material and mesh
  // are bound only when they differ from the last ones used.
  void view(const glm::mat4& clip_from_world, std::span<const DrawBatch> batches) {
    vkCmdPushConstants(cmd_, pipelines_.shadow_layout, kStages, 0, sizeof(glm::mat4),
                       &clip_from_world);
    for (const DrawBatch& batch : batches) {
      const DrawItem& item = *batch.item;
      // Only masked casters need a material, to discard their transparent texels; the others skip
      // the material work below.
      bool masked = item.alpha_mode == 1;
      VkPipeline pipeline = masked ? pipelines_.shadow_mask : pipelines_.shadow_opaque;
      if (pipeline != bound_pipeline_) {
        vkCmdBindPipeline(cmd_, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        bound_pipeline_ = pipeline;
      }
      if (masked && item.material != bound_material_) {
        const StandardMaterial& m = *item.material;
        // Three vec4s: base alpha, cutoff and a texture flag, then the first two rows of the UV
        // transform. glm indexes by column first, so [0][0], [1][0], [2][0] is a row.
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
        // Follows the matrix at byte 64 and ends at 112. A new view rewrites only the first 64
        // bytes, so the bound material's values stay valid.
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
  // Maps whose content is unchanged since they were drawn keep it: a still scene draws none.
  thread_local std::vector<const ShadowView*> stale;
  // The vector keeps its capacity between calls, but its pointers lead into the last plan and must
  // go.
  stale.clear();
  bool used[3] = {};
  for (const ShadowView& view : plan.shadow_views) {
    if (maps.is_current(view)) continue;
    stale.push_back(&view);
    used[static_cast<int>(view.kind)] = true;
  }
  if (stale.empty()) return;
  // Only the kinds about to be drawn change layout; the others stay ready for sampling.
  for (int kind = 0; kind < 3; ++kind) {
    if (used[kind])
      transition(cmd, maps.image(static_cast<ShadowKind>(kind)),
                 VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
  }
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines.shadow_layout, 0, 1,
                          &scene_set, 0, nullptr);
  vkCmdSetCullMode(cmd, VK_CULL_MODE_NONE);
  // One recorder serves all pages, so its record of what is bound must match this command buffer
  // throughout.
  CasterRecorder casters(cmd, pipelines);
  for (std::size_t first = 0; first < stale.size();) {
    // One drawing pass per page: its views follow each other.
    std::size_t end = first;
    std::uint32_t tiles = 0;
    while (end < stale.size() && stale[end]->kind == stale[first]->kind &&
           stale[end]->layer == stale[first]->layer) {
      // One bit per tile: 0 and 1 are the top row, 2 and 3 the bottom.
      tiles |= 1u << stale[end]->tile;
      ++end;
    }
    ShadowKind kind = stale[first]->kind;
    VkExtent2D page = maps.image(kind).extent;
    VkRect2D area{{0, 0}, page};
    std::uint32_t tile_size = page.width;
    if (kind != ShadowKind::Point) {
      // Only the rows and columns of tiles drawn.
      tile_size = page.width / 2;
      bool right = tiles & 0b1010u, left = tiles & 0b0101u;
      bool bottom = tiles & 0b1100u, top = tiles & 0b0011u;
      // On a 2048-wide page, tiles 1 and 3 set 0b1010: offset (1024, 0), extent 1024 x 2048. Tiles
      // 0 and 3 lie diagonally, so the area is the whole page.
      area.offset = {left ? 0 : static_cast<std::int32_t>(tile_size),
                     top ? 0 : static_cast<std::int32_t>(tile_size)};
      area.extent = {(left && right ? 2 : 1) * tile_size, (top && bottom ? 2 : 1) * tile_size};
    }
    begin_depth_pass(cmd, maps.layer_view(kind, stale[first]->layer), area);
    for (std::size_t v = first; v < end; ++v) {
      const ShadowView& view = *stale[v];
      // Column is tile % 2 and row tile / 2. For point lights a tile is the whole page, so their
      // views need tile 0.
      VkRect2D rect{{static_cast<std::int32_t>(view.tile % 2 * tile_size),
                     static_cast<std::int32_t>(view.tile / 2 * tile_size)},
                    {tile_size, tile_size}};
      // The pass keeps what the page holds; each tile drawn starts from the far depth.
      VkClearAttachment clear{VK_IMAGE_ASPECT_DEPTH_BIT, 0, {}};
      // Depth is reversed here, with 0 as the far end.
      clear.clearValue.depthStencil = {0.0f, 0};
      VkClearRect clear_rect{rect, 0, 1};
      vkCmdClearAttachments(cmd, 1, &clear, 1, &clear_rect);
      VkViewport viewport{static_cast<float>(rect.offset.x),
                          static_cast<float>(rect.offset.y),
                          static_cast<float>(tile_size),
                          static_cast<float>(tile_size),
                          0.0f,
                          1.0f};
      vkCmdSetViewport(cmd, 0, 1, &viewport);
      vkCmdSetScissor(cmd, 0, 1, &rect);
      casters.view(view.clip_from_world, std::span<const DrawBatch>(plan.shadow_batches)
                                             .subspan(view.first_batch, view.batch_count));
      // Records the view as drawn, so is_current can pass over it while nothing changes.
      maps.mark_drawn(view);
    }
    vkCmdEndRendering(cmd);
    first = end;
  }
  for (int kind = 0; kind < 3; ++kind) {
    if (used[kind])
      transition(cmd, maps.image(static_cast<ShadowKind>(kind)),
                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  }
}

}  // namespace engine::render::vk
