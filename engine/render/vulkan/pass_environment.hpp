#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include <vulkan/vulkan.h>

#include "engine/render/environment_light.hpp"
#include "engine/render/frame.hpp"
#include "engine/render/vulkan/environment_prefilter.hpp"
#include "engine/render/vulkan/gpu_assets.hpp"
#include "engine/render/vulkan/gpu_resources.hpp"
#include "engine/render/vulkan/pipelines.hpp"

namespace engine::render::vk {

/// The environment light of cameras with `GeneratedEnvironmentMapLight`, as the mesh shaders read
/// it (set 2, pbr.frag): diffuse light from the cube's harmonics and glossy reflections from a
/// GGX-filtered copy of the cube whose mip levels go with roughness, both worked out once per
/// image. Cameras without one get an entry that keeps the ambient light. `prepare` fills slot
/// `slot` before recording; `before_change` waits for the frames in flight before a filtered cube
/// they may read goes.
class EnvironmentLights {
 public:
  static constexpr std::size_t kSlots = 2;

  EnvironmentLights(const Context& context, Pipelines& pipelines, GpuAssets& assets,
                    std::function<void()> before_change);
  ~EnvironmentLights();
  EnvironmentLights(const EnvironmentLights&) = delete;
  EnvironmentLights& operator=(const EnvironmentLights&) = delete;

  void prepare(const std::vector<const CameraView*>& cameras, const RenderAssets& assets,
               std::size_t slot);
  /// Binds the view's set for the mesh pipelines (after anything that disturbed set 2).
  void bind(VkCommandBuffer cmd, std::size_t slot, std::uint32_t view) const;

 private:
  struct Slot {
    Buffer entries;
    std::vector<VkDescriptorSet> sets;  ///< one per view
  };
  struct Known {
    std::uint32_t generation;
    std::uint64_t version;
    std::optional<DiffuseHarmonics> harmonics;
    GpuImage glossy;
  };

  void forget(Known& known);

  const Context& context_;
  Pipelines& pipelines_;
  GpuAssets& assets_;
  std::function<void()> before_change_;
  EnvironmentPrefilter prefilter_;
  GpuImage black_cube_;
  VkSampler sampler_ = VK_NULL_HANDLE;
  std::array<Slot, kSlots> slots_;
  std::map<std::uint32_t, Known> known_;  ///< by image index
};

}  // namespace engine::render::vk
