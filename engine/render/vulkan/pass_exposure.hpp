#pragma once

#include <array>
#include <cstdint>
#include <map>

#include <vulkan/vulkan.h>

#include "engine/render/exposure.hpp"
#include "engine/render/vulkan/gpu_assets.hpp"
#include "engine/render/vulkan/gpu_resources.hpp"
#include "engine/render/vulkan/pass_tonemap.hpp"
#include "engine/render/vulkan/pipelines.hpp"

namespace engine::render::vk {

/// Auto exposure on the GPU: per camera target, a luminance histogram of its HDR image and the
/// compensation that follows it from frame to frame (exposure.glsl), which tone mapping applies.
/// The state stays on the GPU; a target whose cameras drop `AutoExposure` starts again from no
/// compensation when one takes it up.
class ExposurePass {
 public:
  /// Targets with auto exposure at once; further ones are shown at their cameras' own exposure.
  static constexpr std::uint32_t kMaxTargets = 16;
  static constexpr std::size_t kSlots = 2;

  ExposurePass(const Context& context, Pipelines& pipelines, GpuAssets& assets);
  ~ExposurePass();
  ExposurePass(const ExposurePass&) = delete;
  ExposurePass& operator=(const ExposurePass&) = delete;

  /// After the target's cameras have drawn into `hdr` (left ready for sampling): measures it and
  /// moves the compensation by `delta_seconds`. What tone mapping binds for this target; no slot
  /// without `settings`.
  ExposureBinding record(VkCommandBuffer cmd, std::size_t frame_slot, std::uint64_t target,
                         GpuImage& hdr, const AutoExposure* settings, float delta_seconds);

  VkDescriptorSet set() const { return set_; }

 private:
  const Context& context_;
  GpuAssets& assets_;
  VkDescriptorSetLayout image_layout_ = VK_NULL_HANDLE;
  VkPipelineLayout layout_ = VK_NULL_HANDLE;
  VkPipeline histogram_ = VK_NULL_HANDLE;
  VkPipeline adapt_ = VK_NULL_HANDLE;
  Buffer state_;
  VkDescriptorSet set_ = VK_NULL_HANDLE;
  VkSampler sampler_ = VK_NULL_HANDLE;
  struct Target {
    std::uint32_t slot;
    bool active = false;  // had auto exposure in the last frame
    std::array<VkDescriptorSet, kSlots> image_sets{};
  };
  std::map<std::uint64_t, Target> targets_;
  bool warned_ = false;
};

}  // namespace engine::render::vk
