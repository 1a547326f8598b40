#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <vulkan/vulkan.h>
#include <glm/mat4x4.hpp>

#include "engine/render/frame.hpp"
#include "engine/render/vulkan/gpu_assets.hpp"
#include "engine/render/vulkan/gpu_resources.hpp"
#include "engine/render/vulkan/pipelines.hpp"

namespace engine::render::vk {

/// Particles as camera-facing textured quads, blended over the scene and hidden by nearer
/// geometry. Each frame in flight has its own copy of the quads: `prepare` fills slot `slot`
/// before recording, `record` draws a camera's share.
class ParticlePass {
 public:
  static constexpr std::size_t kSlots = 2;

  ParticlePass(const Context& context, Pipelines& pipelines, GpuAssets& assets);
  ~ParticlePass();
  ParticlePass(const ParticlePass&) = delete;
  ParticlePass& operator=(const ParticlePass&) = delete;

  void prepare(const RenderFrame& frame, const RenderAssets& assets, std::size_t slot);
  /// Inside a camera's colour pass (with its depth).
  void record(VkCommandBuffer cmd, std::size_t slot, const CameraView& camera,
              const glm::mat4& clip_from_world) const;

 private:
  struct Range {
    VkDescriptorSet texture;
    RenderLayers layers;
    std::uint32_t first;
    std::uint32_t count;
  };
  struct Slot {
    Buffer quads;
    VkDescriptorSet set = VK_NULL_HANDLE;
    std::vector<Range> ranges;
  };

  const Context& context_;
  GpuAssets& assets_;
  VkPipelineLayout layout_ = VK_NULL_HANDLE;
  VkPipeline pipeline_ = VK_NULL_HANDLE;
  std::array<Slot, kSlots> slots_;
};

}  // namespace engine::render::vk
