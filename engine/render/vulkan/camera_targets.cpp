/*
 * Keeps one HDR colour image and one depth image per camera target and hands them out on request.
 * get reuses an entry while its size and image id still match and rebuilds it otherwise; collect
 * drops entries whose render target has gone. Both run the before_change_ callback ahead of
 * destroying existing images, so frames still using them can be dealt with first.
 */
#include "engine/render/vulkan/camera_targets.hpp"

namespace engine::render::vk {

CameraTargets::CameraTargets(const Context& context, Pipelines& pipelines, GpuAssets& assets,
                             std::function<void()> before_change)
    : context_(context),
      pipelines_(pipelines),
      assets_(assets),
      before_change_(std::move(before_change)) {}

CameraTargets::~CameraTargets() {
  for (auto& [key, target] : targets_) destroy(target);
}

void CameraTargets::destroy(TargetImages& target) {
  destroy_image(context_, target.hdr);
  destroy_image(context_, target.depth);
  target = {};
}

TargetImages& CameraTargets::get(std::uint64_t key, AssetId<Image> image, VkExtent2D size) {
  TargetImages& target = targets_[key];
  if (target.hdr.image != VK_NULL_HANDLE && target.hdr.extent.width == size.width &&
      target.hdr.extent.height == size.height && target.image == image) {
    return target;
  }
  // destroy resets the whole struct, so the set is saved here and later pointed at the new view
  // instead of allocating another one.
  VkDescriptorSet set = target.hdr_set;
  // A new entry has no images yet, so its first request skips the callback.
  if (target.hdr.image != VK_NULL_HANDLE) before_change_();
  destroy(target);
  target.image = image;
  target.hdr = create_image(context_, size, kHdrFormat,
                            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
  target.depth =
      create_image(context_, size, kDepthFormat,
                   VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                   VK_IMAGE_ASPECT_DEPTH_BIT);
  target.hdr_set =
      set != VK_NULL_HANDLE ? set : assets_.allocate_set(pipelines_.texture_set_layout);
  ImageSampler clamp;
  clamp.address_u = clamp.address_v = AddressMode::ClampToEdge;
  assets_.write_texture_set(target.hdr_set, target.hdr.view, assets_.sampler(clamp));
  return target;
}

void CameraTargets::collect(const Assets<Image>* images) {
  for (auto it = targets_.begin(); it != targets_.end();) {
    // Key 0 is the window and stays; when images is null, every other entry is dropped.
    bool alive = it->first == 0 || (images && images->contains(it->second.image));
    if (alive) {
      ++it;
      continue;
    }
    before_change_();
    if (it->second.hdr_set != VK_NULL_HANDLE) assets_.free_set(it->second.hdr_set);
    destroy(it->second);
    it = targets_.erase(it);
  }
}

}  // namespace engine::render::vk
