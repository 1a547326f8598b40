#include "engine/render/vulkan/mesh_draw.hpp"

#include <cstring>

namespace engine::render::vk {
namespace {

void copy_color(float* out, glm::vec4 c) {
  std::memcpy(out, &c, sizeof(float) * 4);
}

std::uint32_t material_flags(const StandardMaterial& m) {
  std::uint32_t flags = 0;
  if (m.base_color_texture) flags |= 1u;
  if (m.metallic_roughness_texture) flags |= 2u;
  if (m.normal_map_texture) flags |= 4u;
  if (m.emissive_texture) flags |= 8u;
  if (m.unlit) flags |= 16u;
  if (m.alpha_mode.kind == AlphaModeKind::Mask) flags |= 32u;
  if (m.alpha_mode.kind == AlphaModeKind::Blend) flags |= 64u;
  if (m.double_sided) flags |= 128u;
  return flags;
}

VkCullModeFlags cull_mode(const StandardMaterial& m) {
  if (!m.cull_mode) return VK_CULL_MODE_NONE;
  return *m.cull_mode == Face::Back ? VK_CULL_MODE_BACK_BIT : VK_CULL_MODE_FRONT_BIT;
}

}  // namespace

void record_mesh_draws(const MeshPassView& view, std::span<const PreparedDraw* const> draws) {
  VkCommandBuffer cmd = view.cmd;
  VkPipelineLayout layout = view.pipelines.mesh_layout;
  for (const PreparedDraw* d : draws) {
    const StandardMaterial& m = *d->material;
    DrawConstants constants{};
    constants.view_flags[0] = view.view_index;
    constants.view_flags[1] = material_flags(m);
    copy_color(constants.base_color, m.base_color);
    copy_color(constants.emissive, m.emissive);
    copy_color(constants.params,
               {m.metallic, m.perceptual_roughness, m.alpha_mode.cutoff, m.reflectance});
    copy_color(constants.uv_row0,
               {m.uv_transform[0][0], m.uv_transform[1][0], m.uv_transform[2][0], 0.0f});
    copy_color(constants.uv_row1,
               {m.uv_transform[0][1], m.uv_transform[1][1], m.uv_transform[2][1], 0.0f});
    vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                       sizeof(constants), &constants);
    vkCmdSetCullMode(cmd, cull_mode(m));
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 1, 1, &d->material_set, 0,
                            nullptr);
    VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &d->mesh->vertices.buffer, &offset);
    vkCmdBindIndexBuffer(cmd, d->mesh->indices.buffer, 0, VK_INDEX_TYPE_UINT32);
    vkCmdDrawIndexed(cmd, d->mesh->index_count, 1, 0, 0, d->instance);
  }
}

}  // namespace engine::render::vk
