#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <vulkan/vulkan.h>
#include <glm/mat4x4.hpp>

#include "engine/render/frame.hpp"
#include "engine/render/vulkan/gpu_assets.hpp"
#include "engine/render/vulkan/pipelines.hpp"
#include "engine/render/vulkan/ui_batches.hpp"

namespace engine::render::vk {

/// The 2D pass: 2D cameras with their meshes, into the window's image after the 3D cameras or into
/// their image targets before them, then the UI draw list over the window. `prepare` does the
/// uploads and descriptor writes (before recording starts), the `record` calls only record.
class Pass2d {
 public:
  Pass2d(const Context& context, Pipelines& pipelines, GpuAssets& assets);
  ~Pass2d();
  Pass2d(const Pass2d&) = delete;
  Pass2d& operator=(const Pass2d&) = delete;

  void prepare(const RenderFrame& frame, GpuImage& window, const RenderAssets& assets);
  /// The 2D cameras that draw into images, leaving the images ready for sampling.
  void record_image_targets(VkCommandBuffer cmd);
  /// The 2D cameras that draw into the window, then the UI.
  void record(VkCommandBuffer cmd);

 private:
  /// A set for a custom material: its uniform slot and images (white where missing).
  VkDescriptorSet custom_set(std::size_t slot, const std::vector<std::uint8_t>& uniforms,
                             const std::vector<AssetId<Image>>& images, const RenderAssets& assets);
  VkPipeline custom_pipeline(UiShaderId shader, bool mesh, VkFormat format,
                             const RenderAssets& assets);

  static constexpr std::size_t kCustomSlot = 256;  // covers every device's uniform offset alignment

  void record_camera(VkCommandBuffer cmd, std::size_t camera, std::size_t& next_mesh);

  struct CameraPass {
    GpuImage* output;
    std::optional<glm::vec4> clear;
  };
  struct PreparedMesh2d {
    std::size_t camera;
    const GpuMesh* mesh;
    VkPipeline pipeline;
    VkDescriptorSet set;
    glm::mat4 clip_from_local;
  };
  struct PreparedBatch {
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
  };
  struct Pending {
    std::vector<CameraPass> cameras;     // in drawing order
    std::vector<PreparedMesh2d> meshes;  // by camera, in drawing order
    QuadList quads;
    std::vector<PreparedBatch> batches;
    GpuImage* window = nullptr;
  };

  const Context& context_;
  Pipelines& pipelines_;
  GpuAssets& assets_;
  Buffer quads_;
  Buffer uniforms_;
  VkDescriptorSet quads_set_ = VK_NULL_HANDLE;
  VkDescriptorPool frame_pool_ = VK_NULL_HANDLE;  // sets that live for one frame
  Pending pending_;
};

}  // namespace engine::render::vk
