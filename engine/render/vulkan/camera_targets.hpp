#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include <vulkan/vulkan.h>

#include "engine/render/image.hpp"
#include "engine/render/vulkan/gpu_assets.hpp"
#include "engine/render/vulkan/gpu_resources.hpp"
#include "engine/render/vulkan/pipelines.hpp"

namespace engine::render::vk {

/// The HDR colour and depth images of one camera target.
struct TargetImages {
  AssetId<Image> image;  ///< the render target it serves; unset for the window
  GpuImage hdr;
  GpuImage depth;
  VkDescriptorSet hdr_set = VK_NULL_HANDLE;  ///< samples `hdr`, for tone mapping
};

/// The HDR images of every camera target, keyed by target: 0 the window, else the image's index
/// + 1. Cameras that share a target draw into the same images.
class CameraTargets {
 public:
  /// `before_change` runs before images a frame in flight may use are replaced.
  CameraTargets(const Context& context, Pipelines& pipelines, GpuAssets& assets,
                std::function<void()> before_change);
  ~CameraTargets();
  CameraTargets(const CameraTargets&) = delete;
  CameraTargets& operator=(const CameraTargets&) = delete;

  /// The images for `key` at `size`, made anew when the size or the image changed.
  TargetImages& get(std::uint64_t key, AssetId<Image> image, VkExtent2D size);
  /// Frees the images of render targets that no longer exist.
  void collect(const Assets<Image>* images);

 private:
  void destroy(TargetImages& target);

  const Context& context_;
  Pipelines& pipelines_;
  GpuAssets& assets_;
  std::function<void()> before_change_;
  std::map<std::uint64_t, TargetImages> targets_;
};

}  // namespace engine::render::vk
