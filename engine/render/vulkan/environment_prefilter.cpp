/*
 * Turns a cube texture into a new cube image whose mip levels hold the environment blurred for
 * rising roughness, using a compute shader. The constructor builds the pipeline and a descriptor
 * pool just large enough for one filter call; each call resets that pool, writes one set per
 * level, and records one dispatch per level. Levels read only the source and write only
 * themselves, so no barrier is needed between their dispatches. The returned image is ready for
 * sampling and belongs to the caller.
 */
#include "engine/render/vulkan/environment_prefilter.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "engine/render/vulkan/pipelines.hpp"
#include "engine/render/vulkan/shader_code.hpp"
#include "engine/render/vulkan/vk_check.hpp"

namespace engine::render::vk {
namespace {

// Pushed as raw bytes, so the order and types of the fields must match the shader's push constant
// block.
struct PrefilterConstants {
  float perceptual_roughness;
  std::uint32_t size;
  std::uint32_t sample_count;
  float source_size;
};

// Enough with each sample reading the source at the level that matches its solid angle.
constexpr std::uint32_t kSamples = 64;
// The first level's side: the source's, kept between these so the smallest level still has
// texels to spare and a large sky costs a bounded amount once.
constexpr std::uint32_t kMinSize = 128;
// A source 600 wide rounds up to 1024 and is clamped to 256; one 100 wide rounds up to 128 and
// stays there.
constexpr std::uint32_t kMaxSize = 256;

// Views a single mip level with all six faces as a 2D array, so one dispatch can write every face.
// The caller must destroy the view.
VkImageView level_view(const Context& context, const GpuImage& image, std::uint32_t level) {
  VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  info.image = image.image;
  info.viewType = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
  info.format = image.format;
  info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, level, 1, 0, 6};
  VkImageView view;
  check(vkCreateImageView(context.device, &info, nullptr, &view), "vkCreateImageView");
  return view;
}

}  // namespace

EnvironmentPrefilter::EnvironmentPrefilter(const Context& context, GpuAssets& assets)
    : context_(context), sampler_(assets.sampler(ImageSampler{})) {
  std::array<VkDescriptorSetLayoutBinding, 2> bindings{{
      {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
      {1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
  }};
  set_layout_ = create_set_layout(context.device, bindings);
  layout_ = create_layout(context.device, {&set_layout_, 1}, sizeof(PrefilterConstants),
                          VK_SHADER_STAGE_COMPUTE_BIT);
  pipeline_ =
      create_compute_pipeline(context.device, layout_, shader_code::environment_prefilter_comp);
  std::array<VkDescriptorPoolSize, 2> sizes{{{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kLevels},
                                             {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, kLevels}}};
  VkDescriptorPoolCreateInfo pool{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  // One set per level, all in use at once within a single filter call.
  pool.maxSets = kLevels;
  pool.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
  pool.pPoolSizes = sizes.data();
  check(vkCreateDescriptorPool(context.device, &pool, nullptr, &pool_), "vkCreateDescriptorPool");
}

EnvironmentPrefilter::~EnvironmentPrefilter() {
  vkDestroyDescriptorPool(context_.device, pool_, nullptr);
  vkDestroyPipeline(context_.device, pipeline_, nullptr);
  vkDestroyPipelineLayout(context_.device, layout_, nullptr);
  vkDestroyDescriptorSetLayout(context_.device, set_layout_, nullptr);
}

// Expects the source in the shader-read layout, as the descriptors below declare. The shared pool
// means that calls must not overlap.
GpuImage EnvironmentPrefilter::filter(const GpuTexture& source) {
  const std::uint32_t size =
      std::clamp(std::bit_ceil(source.image.extent.width), kMinSize, kMaxSize);
  GpuImage result = create_image(context_, {size, size}, VK_FORMAT_R16G16B16A16_SFLOAT,
                                 VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                                 VK_IMAGE_ASPECT_COLOR_BIT, kLevels, ImageLayers{6, true});
  std::array<VkImageView, kLevels> views{};
  std::array<VkDescriptorSet, kLevels> sets{};
  std::array<VkDescriptorSetLayout, kLevels> layouts;
  layouts.fill(set_layout_);
  // Returns the previous call's sets to the pool, which would otherwise be exhausted by the second
  // call; the GPU must be done with them.
  check(vkResetDescriptorPool(context_.device, pool_, 0), "vkResetDescriptorPool");
  VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  alloc.descriptorPool = pool_;
  alloc.descriptorSetCount = kLevels;
  alloc.pSetLayouts = layouts.data();
  check(vkAllocateDescriptorSets(context_.device, &alloc, sets.data()), "vkAllocateDescriptorSets");
  for (std::uint32_t level = 0; level < kLevels; ++level) {
    views[level] = level_view(context_, result, level);
    VkDescriptorImageInfo from{sampler_, source.image.view,
                               VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkDescriptorImageInfo to{VK_NULL_HANDLE, views[level], VK_IMAGE_LAYOUT_GENERAL};
    const std::array<VkWriteDescriptorSet, 2> writes{
        image_write(sets[level], 0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, &from),
        image_write(sets[level], 1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, &to)};
    vkUpdateDescriptorSets(context_.device, 2, writes.data(), 0, nullptr);
  }
  submit_now(context_, [&](VkCommandBuffer cmd) {
    // The storage descriptors name the general layout, so the image has to be in it before the
    // first dispatch.
    transition(cmd, result, VK_IMAGE_LAYOUT_GENERAL);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_);
    for (std::uint32_t level = 0; level < kLevels; ++level) {
      const std::uint32_t level_size = std::max(size >> level, 1u);
      // Roughness runs evenly from 0 at the first level to 1 at the last, which needs kLevels
      // above 1. At roughness 0 there is no blur to average, so one sample per texel is enough.
      const PrefilterConstants constants{
          static_cast<float>(level) / static_cast<float>(kLevels - 1), level_size,
          level == 0 ? 1u : kSamples, static_cast<float>(source.image.extent.width)};
      vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, layout_, 0, 1, &sets[level], 0,
                              nullptr);
      vkCmdPushConstants(cmd, layout_, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(constants),
                         &constants);
      // Rounded up so that small levels are still covered: a side of 256 gives 32 groups, a side
      // of 4 gives 1 rather than 0. The 6 in the dispatch is one layer of groups per cube face.
      const std::uint32_t groups = (level_size + 7) / 8;
      vkCmdDispatch(cmd, groups, groups, 6);
    }
    transition(cmd, result, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  });
  // The views were needed only for writing. Destroying them here relies on submit_now returning
  // after the GPU has finished.
  for (VkImageView view : views) vkDestroyImageView(context_.device, view, nullptr);
  return result;
}

}  // namespace engine::render::vk
