#pragma once

#include <cstdint>

#include <vulkan/vulkan.h>

#include "engine/render/vulkan/gpu_assets.hpp"
#include "engine/render/vulkan/gpu_resources.hpp"

namespace engine::render::vk {

/// Makes the glossy cube of an environment light from its source cube: level i of its mip chain
/// holds the source's radiance averaged over the GGX lobe of perceptual roughness
/// i / (kLevels - 1), so a surface reads the level its roughness names.
class EnvironmentPrefilter {
 public:
  static constexpr std::uint32_t kLevels = 5;

  EnvironmentPrefilter(const Context& context, GpuAssets& assets);
  ~EnvironmentPrefilter();
  EnvironmentPrefilter(const EnvironmentPrefilter&) = delete;
  EnvironmentPrefilter& operator=(const EnvironmentPrefilter&) = delete;

  /// A new cube, ready for sampling. Made at once and waited for: an environment changes seldom.
  GpuImage filter(const GpuTexture& source);

 private:
  const Context& context_;
  VkSampler sampler_ = VK_NULL_HANDLE;
  VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
  VkPipelineLayout layout_ = VK_NULL_HANDLE;
  VkPipeline pipeline_ = VK_NULL_HANDLE;
  VkDescriptorPool pool_ = VK_NULL_HANDLE;
};

}  // namespace engine::render::vk
