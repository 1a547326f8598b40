/*
 * Owns one depth image per kind of shadow map and remembers which content was last drawn at each
 * place in them. reserve() has to run before a frame draws, as it may replace images; is_current()
 * then tells whether a view can be skipped, and mark_drawn() records one that was drawn. Replacing
 * an image clears that record for all kinds and raises generation_, on which SceneData rewrites
 * its descriptor set.
 */
#include "engine/render/vulkan/shadow_maps.hpp"

#include <algorithm>
#include <bit>

#include "engine/render/vulkan/pipelines.hpp"
#include "engine/render/vulkan/vk_check.hpp"

namespace engine::render::vk {
namespace {

// Bounds the side of one tile or cube face: 0 becomes 16 and 10000 becomes 8192, so a page two
// tiles wide has at most 16384 texels a side.
std::uint32_t clamp_size(std::uint32_t size) {
  return std::clamp<std::uint32_t>(size, 16, 8192);
}

}  // namespace

ShadowMaps::ShadowMaps(const Context& context, std::function<void()> before_change)
    : context_(context), before_change_(std::move(before_change)) {
  bool linear = depth_filters_linearly(context.physical_device);
  VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  // Linear filtering of a comparison weighs the four nearest texels' results: the filter's base.
  info.magFilter = info.minFilter = linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  // Outside a map reads as the farthest depth: lit.
  info.addressModeU = info.addressModeV = info.addressModeW =
      VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
  info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
  info.compareEnable = VK_TRUE;
  // The lookup passes when the reference depth is at least the stored one, so larger values are
  // nearer and the border's 0 lets a reference from 0 to 1 pass.
  info.compareOp = VK_COMPARE_OP_GREATER_OR_EQUAL;
  check(vkCreateSampler(context.device, &info, nullptr, &sampler_), "vkCreateSampler");
  // One-texel images give sampled() a valid view to bind before reserve() has made larger maps.
  for (ShadowKind kind : {ShadowKind::Directional, ShadowKind::Spot, ShadowKind::Point})
    make(kind, 1, 1);
}

ShadowMaps::~ShadowMaps() {
  for (Map& map : maps_) destroy(map);
  vkDestroySampler(context_.device, sampler_, nullptr);
}

void ShadowMaps::destroy(Map& map) {
  for (VkImageView view : map.layer_views) vkDestroyImageView(context_.device, view, nullptr);
  destroy_image(context_, map.image);
  map = {};
}

// Destroys the old image at once, so frames in flight must be done with it; reserve() sees to that
// through before_change_.
void ShadowMaps::make(ShadowKind kind, std::uint32_t size, std::uint32_t layers) {
  Map& map = maps_[static_cast<int>(kind)];
  destroy(map);
  forget();
  bool cube = kind == ShadowKind::Point;
  // A cube takes six consecutive layers: 3 cubes give 18 layers and 18 views, while map.layers
  // stays 3.
  std::uint32_t image_layers = cube ? layers * 6 : layers;
  map.image = create_image(context_, {size, size}, kDepthFormat,
                           VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                           VK_IMAGE_ASPECT_DEPTH_BIT, 1, ImageLayers{image_layers, cube, true});
  for (std::uint32_t layer = 0; layer < image_layers; ++layer)
    map.layer_views.push_back(create_layer_view(context_, map.image, layer));
  map.size = size;
  map.layers = layers;
  // In the layout the scene set names; only layers drawn in a frame are read in it.
  submit_now(context_, [&](VkCommandBuffer cmd) {
    transition(cmd, map.image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  });
  ++generation_;
}

void ShadowMaps::reserve(const FramePlan& plan, const ShadowMapSettings& settings) {
  struct Need {
    ShadowKind kind;
    std::uint32_t layers;
    std::uint32_t size;
  };
  // Pages of two by two tiles of the settings' size.
  const Need needs[3] = {
      {ShadowKind::Directional, plan.directional_pages, 2 * clamp_size(settings.directional_size)},
      {ShadowKind::Spot, (plan.spot_maps + kTilesPerPage - 1) / kTilesPerPage,
       2 * clamp_size(settings.local_size)},
      {ShadowKind::Point, plan.point_cubes, clamp_size(settings.local_size)}};
  for (const Need& need : needs) {
    // A kind without shadows this frame keeps its image for later.
    if (need.layers == 0) continue;
    const Map& map = maps_[static_cast<int>(need.kind)];
    if (map.size == need.size && map.layers >= need.layers) continue;
    // At an unchanged size the count rounds up to a power of two, so 5 layers become 8 and slow
    // growth replaces the image less often. A new size takes just the layers needed.
    std::uint32_t layers = map.size == need.size ? std::bit_ceil(need.layers) : need.layers;
    before_change_();
    make(need.kind, need.size, std::max(layers, map.size == need.size ? map.layers : 1u));
  }
}

namespace {

// Packs the place into one key: the tile in the low 8 bits, the layer from bit 8, the kind from
// bit 48. Layer 2, tile 3 adds 2 * 256 + 3 = 515 to the kind's bits.
std::uint64_t place_of(const ShadowView& view) {
  return std::uint64_t{static_cast<std::uint8_t>(view.kind)} << 48 |
         std::uint64_t{view.layer} << 8 | view.tile;
}

}  // namespace

bool ShadowMaps::is_current(const ShadowView& view) const {
  auto found = drawn_.find(place_of(view));
  return found != drawn_.end() && found->second == view.content;
}

void ShadowMaps::mark_drawn(const ShadowView& view) {
  drawn_[place_of(view)] = view.content;
}

VkDescriptorImageInfo ShadowMaps::sampled(ShadowKind kind) const {
  return {sampler_, maps_[static_cast<int>(kind)].image.view,
          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
}

}  // namespace engine::render::vk
