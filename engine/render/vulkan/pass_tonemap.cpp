#include "engine/render/vulkan/pass_tonemap.hpp"

#include <cstdint>

namespace engine::render::vk {

namespace {

void record_fullscreen(VkCommandBuffer cmd, Pipelines& pipelines, GpuImage& source,
                       VkDescriptorSet source_set, GpuImage& output, Tonemapping mode,
                       bool encode_srgb) {
  transition(cmd, source, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  begin_color_pass(cmd, output, std::nullopt, nullptr);
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines.tonemap(output.format));
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines.tonemap_layout, 0, 1,
                          &source_set, 0, nullptr);
  std::uint32_t settings[2] = {static_cast<std::uint32_t>(mode), encode_srgb ? 1u : 0u};
  vkCmdPushConstants(cmd, pipelines.tonemap_layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                     sizeof(settings), settings);
  vkCmdDraw(cmd, 3, 1, 0, 0);
  vkCmdEndRendering(cmd);
}

}  // namespace

void record_tonemap_pass(VkCommandBuffer cmd, Pipelines& pipelines, GpuImage& hdr,
                         VkDescriptorSet hdr_set, GpuImage& output, Tonemapping mode) {
  record_fullscreen(cmd, pipelines, hdr, hdr_set, output, mode, false);
}

void record_encode_pass(VkCommandBuffer cmd, Pipelines& pipelines, GpuImage& source,
                        VkDescriptorSet source_set, GpuImage& output) {
  record_fullscreen(cmd, pipelines, source, source_set, output, Tonemapping::None, true);
}

}  // namespace engine::render::vk
