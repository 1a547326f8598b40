#pragma once

#include <optional>
#include <vector>

#include <vulkan/vulkan.h>
#include <glm/mat4x4.hpp>

#include "engine/render/frame.hpp"
#include "engine/render/vulkan/gpu_assets.hpp"
#include "engine/render/vulkan/pipelines.hpp"

namespace engine::render::vk {

/// The sky of cameras with a `Skybox`: its cube drawn behind the opaque geometry. `prepare`
/// uploads the cubes before recording; `record` draws one camera's sky.
class SkyPass {
 public:
  SkyPass(const Context& context, Pipelines& pipelines);
  ~SkyPass();
  SkyPass(const SkyPass&) = delete;
  SkyPass& operator=(const SkyPass&) = delete;

  /// `cameras[i]` and `clip_from_world[i]` for the frame's view `i`.
  void prepare(const std::vector<const CameraView*>& cameras,
               const std::vector<glm::mat4>& clip_from_world, const RenderAssets& assets,
               GpuAssets& gpu_assets);
  /// Inside the view's colour pass, after the opaque geometry; nothing without a usable sky.
  void record(VkCommandBuffer cmd, std::size_t view) const;

 private:
  struct SkyDraw {
    VkDescriptorSet cube;
    glm::mat4 sky_from_clip;
    float scale;
  };

  const Context& context_;
  VkPipelineLayout layout_ = VK_NULL_HANDLE;
  VkPipeline pipeline_ = VK_NULL_HANDLE;
  std::vector<std::optional<SkyDraw>> draws_;
};

}  // namespace engine::render::vk
