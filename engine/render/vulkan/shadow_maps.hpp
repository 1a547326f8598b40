#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include <vulkan/vulkan.h>

#include "engine/render/lights.hpp"
#include "engine/render/vulkan/frame_plan.hpp"
#include "engine/render/vulkan/gpu_resources.hpp"

namespace engine::render::vk {

/// The shadow-map images: pages of directional cascades and of spot maps as 2D arrays, point
/// lights as a cube array, with a comparison sampler. They grow to the most layers a frame has
/// needed and stay that large, so lights switching their shadows on and off cost no reallocation;
/// replacing them waits for frames in flight (`before_change`).
class ShadowMaps {
 public:
  ShadowMaps(const Context& context, std::function<void()> before_change);
  ~ShadowMaps();
  ShadowMaps(const ShadowMaps&) = delete;
  ShadowMaps& operator=(const ShadowMaps&) = delete;

  /// Room for the plan's layers at the settings' sizes.
  void reserve(const FramePlan& plan, const ShadowMapSettings& settings);

  GpuImage& image(ShadowKind kind) { return maps_[static_cast<int>(kind)].image; }
  /// The 2D view of one layer, to draw into.
  VkImageView layer_view(ShadowKind kind, std::uint32_t layer) const {
    return maps_[static_cast<int>(kind)].layer_views[layer];
  }
  /// What the scene set binds for a kind of map.
  VkDescriptorImageInfo sampled(ShadowKind kind) const;
  /// Grows each time the images are replaced, so the sets naming them are rewritten.
  std::uint64_t generation() const { return generation_; }

  /// Whether the view's map already holds what it would draw (the same content was drawn there
  /// last), so drawing it again can be skipped.
  bool is_current(const ShadowView& view) const;
  void mark_drawn(const ShadowView& view);
  /// After a failed frame: no map is known to hold anything.
  void forget() { drawn_.clear(); }

 private:
  struct Map {
    GpuImage image;
    std::vector<VkImageView> layer_views;
    std::uint32_t size = 0;
    std::uint32_t layers = 0;  ///< pages; for point lights, cubes
  };
  void make(ShadowKind kind, std::uint32_t size, std::uint32_t layers);
  void destroy(Map& map);

  const Context& context_;
  std::function<void()> before_change_;
  Map maps_[3];
  std::unordered_map<std::uint64_t, std::uint64_t> drawn_;  // view's place -> its content
  VkSampler sampler_ = VK_NULL_HANDLE;
  std::uint64_t generation_ = 0;
};

}  // namespace engine::render::vk
