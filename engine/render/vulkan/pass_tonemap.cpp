/*
 * Draws a full-screen triangle that samples one image and writes another, through one helper with
 * two entry points. Tone mapping passes its mode and exposure slot and leaves sRGB encoding off;
 * the encode pass turns encoding on, with no tone mapping and slot -1.
 */
#include "engine/render/vulkan/pass_tonemap.hpp"

#include <cstdint>

namespace engine::render::vk {

namespace {

void record_fullscreen(VkCommandBuffer cmd, Pipelines& pipelines, GpuImage& source,
                       VkDescriptorSet source_set, GpuImage& output, Tonemapping mode,
                       bool encode_srgb, ExposureBinding exposure) {
  // The layout change comes before rendering begins, as Vulkan restricts such barriers inside
  // dynamic rendering.
  transition(cmd, source, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  begin_color_pass(cmd, output, std::nullopt, nullptr);
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines.tonemap(output.format));
  // Both uses share one shader and layout, so set 1 is bound even when the slot is -1.
  VkDescriptorSet sets[2] = {source_set, exposure.set};
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines.tonemap_layout, 0, 2,
                          sets, 0, nullptr);
  // Three 32-bit words fill the 12 bytes of `tonemap_layout`; slot -1 travels as the bit pattern
  // 0xFFFFFFFF.
  std::uint32_t settings[3] = {static_cast<std::uint32_t>(mode), encode_srgb ? 1u : 0u,
                               static_cast<std::uint32_t>(exposure.slot)};
  vkCmdPushConstants(cmd, pipelines.tonemap_layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                     sizeof(settings), settings);
  vkCmdDraw(cmd, 3, 1, 0, 0);
  vkCmdEndRendering(cmd);
}

}  // namespace

void record_tonemap_pass(VkCommandBuffer cmd, Pipelines& pipelines, GpuImage& hdr,
                         VkDescriptorSet hdr_set, GpuImage& output, Tonemapping mode,
                         ExposureBinding exposure) {
  record_fullscreen(cmd, pipelines, hdr, hdr_set, output, mode, false, exposure);
}

void record_encode_pass(VkCommandBuffer cmd, Pipelines& pipelines, GpuImage& source,
                        VkDescriptorSet source_set, GpuImage& output,
                        VkDescriptorSet exposure_set) {
  record_fullscreen(cmd, pipelines, source, source_set, output, Tonemapping::None, true,
                    {exposure_set, -1});
}

}  // namespace engine::render::vk
