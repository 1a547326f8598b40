#pragma once

#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <vulkan/vulkan.h>

#include "engine/render/frame.hpp"
#include "engine/render/vulkan/gpu_assets.hpp"
#include "engine/render/vulkan/gpu_resources.hpp"
#include "engine/render/vulkan/pipelines.hpp"

namespace engine::render::vk {

/// One camera as the mesh shaders see it; mirrors `View` in scene.glsl.
struct GpuView {
  glm::mat4 clip_from_world;
  glm::vec4 position_exposure;
};

/// A mesh draw resolved to GPU objects.
struct PreparedDraw {
  const GpuMesh* mesh;
  const StandardMaterial* material;
  VkDescriptorSet material_set;
  std::uint32_t instance;
  RenderLayers layers;
  glm::vec3 position;
};

/// The frame-wide buffers the mesh shaders read (set 0): views, lights and instance transforms.
class SceneData {
 public:
  SceneData(const Context& context, Pipelines& pipelines, GpuAssets& assets);
  ~SceneData();
  SceneData(const SceneData&) = delete;
  SceneData& operator=(const SceneData&) = delete;

  /// Resolves every mesh draw of the frame and uploads the instance transforms.
  std::vector<PreparedDraw> prepare_draws(const RenderFrame& frame, const RenderAssets& assets);
  void upload_lights(const RenderFrame& frame);
  void upload_views(const std::vector<GpuView>& views);
  /// Points the set at the buffers; after the uploads, which may have replaced them.
  void write_set();

  VkDescriptorSet set() const { return set_; }

 private:
  const Context& context_;
  GpuAssets& assets_;
  Buffer views_, lights_, instances_;
  VkDescriptorSet set_ = VK_NULL_HANDLE;
};

}  // namespace engine::render::vk
