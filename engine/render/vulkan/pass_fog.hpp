#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <vulkan/vulkan.h>
#include <glm/mat4x4.hpp>

#include "engine/render/frame.hpp"
#include "engine/render/vulkan/camera_targets.hpp"
#include "engine/render/vulkan/gpu_assets.hpp"
#include "engine/render/vulkan/gpu_resources.hpp"
#include "engine/render/vulkan/pipelines.hpp"

namespace engine::render::vk {

/// Fog volumes, ray-marched for cameras with `VolumetricFog` between their opaque geometry and
/// their blended passes: into a smaller image per view (fog.frag), which is then laid over the
/// target (fog_composite.frag). It reads the camera's depth, so the camera's colour pass is
/// broken around it. `prepare` fills slot `slot` before recording.
class FogPass {
 public:
  static constexpr std::size_t kSlots = 2;
  /// Most volumes and distinct density textures in a frame; more are left out (logged once).
  static constexpr std::uint32_t kMaxVolumes = 64;
  static constexpr std::uint32_t kMaxDensityTextures = 8;

  /// `before_change` runs before images a frame in flight may use are replaced.
  FogPass(const Context& context, Pipelines& pipelines, GpuAssets& assets,
          std::function<void()> before_change);
  ~FogPass();
  FogPass(const FogPass&) = delete;
  FogPass& operator=(const FogPass&) = delete;

  void prepare(const RenderFrame& frame, const RenderAssets& assets, std::size_t slot);
  /// Whether the camera marches fog this frame: it has `VolumetricFog` and a volume shares its
  /// layers.
  bool wants(std::size_t slot, const CameraView& camera) const;
  /// Outside a render pass, with the camera's opaque geometry and sky drawn into `target`.
  void record(VkCommandBuffer cmd, std::size_t slot, std::uint32_t view_index,
              const CameraView& camera, const glm::mat4& clip_from_world, VkDescriptorSet scene_set,
              TargetImages& target);

 private:
  struct Slot {
    Buffer volumes;
    std::uint32_t count = 0;
    std::uint32_t layers = 0;  ///< every volume's layers together
    std::array<VkImageView, kMaxDensityTextures> textures{};
    std::array<VkSampler, kMaxDensityTextures> samplers{};
    std::vector<VkDescriptorSet> sets;  ///< one per view
  };

  /// A view's fog image and the set that samples it.
  struct FogImage {
    GpuImage image;
    VkDescriptorSet set = VK_NULL_HANDLE;
  };
  FogImage& fog_image(std::uint32_t view_index, VkExtent2D size);

  const Context& context_;
  Pipelines& pipelines_;
  GpuAssets& assets_;
  std::function<void()> before_change_;
  VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
  VkPipelineLayout layout_ = VK_NULL_HANDLE;
  VkPipeline pipeline_ = VK_NULL_HANDLE;
  VkPipeline composite_ = VK_NULL_HANDLE;
  VkSampler smooth_sampler_ = VK_NULL_HANDLE;
  std::vector<FogImage> images_;
  VkSampler depth_sampler_ = VK_NULL_HANDLE;
  GpuImage no_density_;  ///< bound where a frame has fewer textures
  std::array<Slot, kSlots> slots_;
  bool warned_ = false;
};

}  // namespace engine::render::vk
