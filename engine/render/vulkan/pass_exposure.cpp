/*
 * Measures the brightness of a camera target's HDR image with compute shaders and keeps one slot
 * of adaptation state per target in a single storage buffer. The constructor builds both pipelines
 * and the buffer. Each call to record finds or creates the target's slot, points that frame slot's
 * image set at the HDR image, then dispatches the histogram shader and the adapt shader over the
 * same push constants. The buffer is shared by all frames, so barriers around the dispatches keep
 * one frame's update ahead of the next.
 */
#include "engine/render/vulkan/pass_exposure.hpp"

#include <algorithm>
#include <cstring>

#include "engine/log/log.hpp"
#include "engine/render/vulkan/shader_code.hpp"
#include "engine/render/vulkan/vk_check.hpp"

namespace engine::render::vk {
namespace {

constexpr std::uint32_t kBins = 64;
// One slot of exposure.glsl: the compensation, padding, the bins.
constexpr VkDeviceSize kSlotBytes = 16 + kBins * 4;

// Push constants read by both shaders: twelve 4-byte members, 48 bytes, with no padding. Order and
// types have to match the shader's block, because the struct is copied as raw bytes.
struct ExposureSettings {
  std::uint32_t slot;
  float min_ev, max_ev;
  float filter_low, filter_high;
  float speed_brighten, speed_darken, transition;
  float delta_seconds;
  std::uint32_t reset;
  std::uint32_t width, height;
};

// Orders every earlier access before every later one; the exposure work is a few dispatches.
void full_barrier(VkCommandBuffer cmd) {
  VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
  barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  // Only writes need to be made available. For a read followed by a write, the stage ordering
  // alone is enough.
  barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
  barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
  VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dependency.memoryBarrierCount = 1;
  dependency.pMemoryBarriers = &barrier;
  vkCmdPipelineBarrier2(cmd, &dependency);
}

}  // namespace

ExposurePass::ExposurePass(const Context& context, Pipelines& pipelines, GpuAssets& assets)
    : context_(context), assets_(assets) {
  std::array<VkDescriptorSetLayoutBinding, 1> image{
      {{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr}}};
  image_layout_ = create_set_layout(context.device, image);
  std::array<VkDescriptorSetLayout, 2> sets{image_layout_, pipelines.exposure_set_layout};
  layout_ =
      create_layout(context.device, sets, sizeof(ExposureSettings), VK_SHADER_STAGE_COMPUTE_BIT);
  histogram_ =
      create_compute_pipeline(context.device, layout_, shader_code::exposure_histogram_comp);
  adapt_ = create_compute_pipeline(context.device, layout_, shader_code::exposure_adapt_comp);
  // Holds 16 slots of 16 + 64 * 4 = 272 bytes, 4352 in all. It has to be host-mapped, since the
  // next step clears it through the pointer.
  state_ =
      create_buffer(context, kSlotBytes * kMaxTargets, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true);
  std::memset(state_.mapped, 0, kSlotBytes * kMaxTargets);
  // The buffer is not replaced during the pass's life, so this set is written once here and shared
  // by every target and frame.
  set_ = assets.allocate_set(pipelines.exposure_set_layout);
  VkDescriptorBufferInfo buffer{state_.buffer, 0, VK_WHOLE_SIZE};
  VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
  write.dstSet = set_;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
  write.pBufferInfo = &buffer;
  vkUpdateDescriptorSets(context.device, 1, &write, 0, nullptr);
  ImageSampler exact;
  exact.address_u = exact.address_v = AddressMode::ClampToEdge;
  exact.mag_filter = exact.min_filter = FilterMode::Nearest;
  sampler_ = assets.sampler(exact);
}

// The GPU must be done with these objects. The sampler and the descriptor sets came from GpuAssets
// and are not destroyed here.
ExposurePass::~ExposurePass() {
  destroy_buffer(context_, state_);
  vkDestroyPipeline(context_.device, histogram_, nullptr);
  vkDestroyPipeline(context_.device, adapt_, nullptr);
  vkDestroyPipelineLayout(context_.device, layout_, nullptr);
  vkDestroyDescriptorSetLayout(context_.device, image_layout_, nullptr);
}

ExposureBinding ExposurePass::record(VkCommandBuffer cmd, std::size_t frame_slot,
                                     std::uint64_t target, GpuImage& hdr,
                                     const AutoExposure* settings, float delta_seconds) {
  auto found = targets_.find(target);
  if (!settings) {
    // The target keeps its slot, but the cleared flag makes the next call with settings ask the
    // shader for a reset.
    if (found != targets_.end()) found->second.active = false;
    return {set_, -1};
  }
  if (found == targets_.end()) {
    if (targets_.size() >= kMaxTargets) {
      if (!warned_)
        engine::log::warn("engine::render",
                          "More than {} camera targets use auto exposure; the others keep their "
                          "cameras' exposure",
                          kMaxTargets);
      warned_ = true;
      return {set_, -1};
    }
    // Entries stay in the map, so its size is the next unused slot: the first target gets 0, the
    // second 1. The target starts inactive, so its first dispatch resets the state.
    Target made{static_cast<std::uint32_t>(targets_.size())};
    // One image set per frame slot, so that updating one leaves alone the set a frame in flight
    // may still read.
    for (VkDescriptorSet& set : made.image_sets) set = assets_.allocate_set(image_layout_);
    found = targets_.emplace(target, made).first;
  }
  Target& state = found->second;
  // The frame slot's set is idle: its last frame has finished.
  VkDescriptorSet image_set = state.image_sets[frame_slot];
  // The layout named here is the one the image has when the dispatch runs; the transition is
  // recorded further down.
  VkDescriptorImageInfo image{sampler_, hdr.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
  write.dstSet = image_set;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
  write.pImageInfo = &image;
  vkUpdateDescriptorSets(context_.device, 1, &write, 0, nullptr);

  float low = std::clamp(settings->filter_low, 0.0f, 1.0f);
  // Settings are forced into usable ranges. The upper EV stays at least 0.001 above the lower, so
  // the range has a width, and the high filter cannot fall below the low one: 0.8 and 0.5 become
  // 0.8 and 0.8. Time is capped at one second, which bounds the step after a long stall.
  ExposureSettings constants{state.slot,
                             settings->range_min,
                             std::max(settings->range_max, settings->range_min + 1e-3f),
                             low,
                             std::clamp(settings->filter_high, low, 1.0f),
                             std::max(settings->speed_brighten, 0.0f),
                             std::max(settings->speed_darken, 0.0f),
                             std::max(settings->exponential_transition_distance, 0.0f),
                             std::clamp(delta_seconds, 0.0f, 1.0f),
                             state.active ? 0u : 1u,
                             hdr.extent.width,
                             hdr.extent.height};
  state.active = true;
  transition(cmd, hdr, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  full_barrier(cmd);
  VkDescriptorSet sets[2] = {image_set, set_};
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, layout_, 0, 2, sets, 0, nullptr);
  vkCmdPushConstants(cmd, layout_, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(constants), &constants);
  // Each group covers 64 x 64 pixels and the count rounds up, so a 1920 x 1080 image takes 30 x 17
  // groups.
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, histogram_);
  // One thread per 4 x 4 block, 16 x 16 threads per group.
  vkCmdDispatch(cmd, (hdr.extent.width + 63) / 64, (hdr.extent.height + 63) / 64, 1);
  // The adapt shader reads the bins the histogram dispatch wrote, so those writes must be visible
  // first.
  full_barrier(cmd);
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, adapt_);
  vkCmdDispatch(cmd, 1, 1, 1);
  full_barrier(cmd);
  return {set_, static_cast<std::int32_t>(state.slot)};
}

}  // namespace engine::render::vk
