/*
 * Turns a list of draw batches into Vulkan commands. `record_mesh_batches` walks them in the given
 * order and remembers the last pipeline, material, material set and mesh, so a batch binds only
 * what differs from the one before it. `draw_batch` handles the mesh buffers and the draw itself,
 * so it can also be used with a pipeline the caller has bound.
 */
#include "engine/render/vulkan/mesh_draw.hpp"

#include <cstring>

namespace engine::render::vk {
namespace {

void copy_color(float* out, glm::vec4 c) {
  std::memcpy(out, &c, sizeof(float) * 4);
}

// An empty `cull_mode` draws both faces. This is separate from `double_sided`, which only sets a
// shader flag.
VkCullModeFlags cull_mode(const StandardMaterial& m) {
  if (!m.cull_mode) return VK_CULL_MODE_NONE;
  return *m.cull_mode == Face::Back ? VK_CULL_MODE_BACK_BIT : VK_CULL_MODE_FRONT_BIT;
}

}  // namespace

// The texture bits say that the material names a texture, not that its pixels are on the GPU.
std::uint32_t material_flags(const StandardMaterial& m) {
  std::uint32_t flags = 0;
  if (m.base_color_texture) flags |= kFlagBaseTexture;
  if (m.metallic_roughness_texture) flags |= kFlagMetallicRoughnessTexture;
  if (m.normal_map_texture) flags |= kFlagNormalTexture;
  if (m.emissive_texture) flags |= kFlagEmissiveTexture;
  if (m.occlusion_texture) flags |= kFlagOcclusionTexture;
  if (m.unlit) flags |= kFlagUnlit;
  if (m.double_sided) flags |= kFlagDoubleSided;
  return flags;
}

void record_mesh_batches(const MeshPassView& view, std::span<const DrawBatch> batches) {
  if (batches.empty()) return;
  VkCommandBuffer cmd = view.cmd;
  VkPipelineLayout layout = view.pipelines.mesh_layout;
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &view.scene_set, 0,
                          nullptr);
  // Nothing is assumed about state left in the command buffer, so the trackers start empty and the
  // first batch binds its own.
  VkPipeline bound_pipeline = VK_NULL_HANDLE;
  const StandardMaterial* bound_material = nullptr;
  VkDescriptorSet bound_set = VK_NULL_HANDLE;
  const GpuMesh* bound_mesh = nullptr;
  for (const DrawBatch& batch : batches) {
    const DrawItem& item = *batch.item;
    VkPipeline pipeline = view.pipelines.mesh(item.alpha_mode, view.features);
    if (pipeline != bound_pipeline) {
      vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
      bound_pipeline = pipeline;
    }
    if (item.material != bound_material) {
      const StandardMaterial& m = *item.material;
      DrawConstants constants{};
      constants.view_flags[0] = view.view_index;
      constants.view_flags[1] = material_flags(m);
      constants.view_flags[2] = view.first_directional_page;
      copy_color(constants.base_color, m.base_color);
      copy_color(constants.emissive, m.emissive);
      copy_color(constants.params,
                 {m.metallic, m.perceptual_roughness, m.alpha_mode.cutoff, m.reflectance});
      // glm indexes by column first, so this gathers the matrix's top row. An offset of (0.5,
      // 0.25) without scaling gives the rows (1, 0, 0.5, 0) and (0, 1, 0.25, 0).
      copy_color(constants.uv_row0,
                 {m.uv_transform[0][0], m.uv_transform[1][0], m.uv_transform[2][0], 0.0f});
      copy_color(constants.uv_row1,
                 {m.uv_transform[0][1], m.uv_transform[1][1], m.uv_transform[2][1], 0.0f});
      vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                         sizeof(constants), &constants);
      vkCmdSetCullMode(cmd, cull_mode(m));
      bound_material = item.material;
    }
    if (item.material_set != bound_set) {
      vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 1, 1,
                              &item.material_set, 0, nullptr);
      bound_set = item.material_set;
    }
    draw_batch(cmd, batch, bound_mesh);
  }
}

// `bound_mesh` must start null for each command buffer, and be reset if other code binds vertex or
// index buffers in between, or the draw would read the wrong mesh.
void draw_batch(VkCommandBuffer cmd, const DrawBatch& batch, const GpuMesh*& bound_mesh) {
  const GpuMesh* mesh = batch.item->mesh;
  if (mesh != bound_mesh) {
    VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &mesh->vertices.buffer, &offset);
    vkCmdBindIndexBuffer(cmd, mesh->indices.buffer, 0, VK_INDEX_TYPE_UINT32);
    bound_mesh = mesh;
  }
  // `batch.first` is the first instance index: first 12 with count 3 draws instances 12, 13 and
  // 14.
  vkCmdDrawIndexed(cmd, mesh->index_count, batch.count, 0, 0, batch.first);
}

}  // namespace engine::render::vk
