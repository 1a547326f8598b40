#pragma once

#include <cstdint>

#include <vulkan/vulkan.h>

#include "engine/render/vulkan/frame_plan.hpp"
#include "engine/render/vulkan/gpu_assets.hpp"
#include "engine/render/vulkan/gpu_resources.hpp"
#include "engine/render/vulkan/pipelines.hpp"
#include "engine/render/vulkan/shadow_maps.hpp"

namespace engine::render::vk {

/// One frame in flight's copy of what the shaders read (the scene set, scene.glsl) and of the
/// gizmo vertices, filled from the frame's plan.
class SceneData {
 public:
  SceneData(const Context& context, Pipelines& pipelines, GpuAssets& assets);
  ~SceneData();
  SceneData(const SceneData&) = delete;
  SceneData& operator=(const SceneData&) = delete;

  /// Copies the plan into the buffers (growing them as needed) and points the set at them and at
  /// the shadow maps.
  void upload(const FramePlan& plan, const ShadowMaps& shadow_maps);

  VkDescriptorSet set() const { return set_; }
  VkBuffer gizmo_vertices() const { return gizmos_.buffer; }

 private:
  const Context& context_;
  Buffer buffers_[kSceneBuffers];
  Buffer gizmos_;
  VkDescriptorSet set_ = VK_NULL_HANDLE;
  std::uint64_t written_shadows_ = ~0ull;
};

}  // namespace engine::render::vk
