#pragma once

#include <array>
#include <cstdint>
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
/// their blended passes (fog.frag). It reads the camera's depth, so the camera's colour pass is
/// broken around it. `prepare` fills slot `slot` before recording.
class FogPass {
 public:
  static constexpr std::size_t kSlots = 2;
  /// Most volumes and distinct density textures in a frame; more are left out (logged once).
  static constexpr std::uint32_t kMaxVolumes = 64;
  static constexpr std::uint32_t kMaxDensityTextures = 8;

  FogPass(const Context& context, Pipelines& pipelines, GpuAssets& assets);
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

  const Context& context_;
  GpuAssets& assets_;
  VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
  VkPipelineLayout layout_ = VK_NULL_HANDLE;
  VkPipeline pipeline_ = VK_NULL_HANDLE;
  VkSampler depth_sampler_ = VK_NULL_HANDLE;
  GpuImage no_density_;  ///< bound where a frame has fewer textures
  std::array<Slot, kSlots> slots_;
  bool warned_ = false;
};

}  // namespace engine::render::vk
