/*
 * Copies a frame's plan into mapped buffers and keeps one descriptor set pointing at them and at
 * the three shadow-map images. The set is allocated once, in the constructor. Each upload() then
 * refills the buffers, but rewrites the set only when a buffer in it grew or the shadow maps'
 * generation changed. An index into buffers_ is also the binding number, and the images take the
 * bindings after the buffers.
 */
#include "engine/render/vulkan/scene_data.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

namespace engine::render::vk {
namespace {

/// Copies `parts` one after another into `buffer`, grown to hold them; true when it grew.
bool fill(const Context& context, Buffer& buffer, VkBufferUsageFlags usage,
          std::initializer_list<std::span<const std::byte>> parts) {
  std::size_t bytes = 0;
  for (const auto& part : parts) bytes += part.size();
  // The floor of 16 bytes gives an empty list a real buffer to bind, as Vulkan allows none of size
  // zero.
  bool grown = ensure_buffer(context, buffer, std::max<std::size_t>(bytes, 16), usage);
  // Read only after ensure_buffer, since growing can change the mapping.
  auto* out = static_cast<std::byte*>(buffer.mapped);
  for (const auto& part : parts) {
    // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
    if (!part.empty()) std::memcpy(out, part.data(), part.size());
    out += part.size();
  }
  return grown;
}

template <class T>
std::span<const std::byte> bytes_of(const std::vector<T>& values) {
  return std::as_bytes(std::span<const T>(values));
}

}  // namespace

SceneData::SceneData(const Context& context, Pipelines& pipelines, GpuAssets& assets)
    : context_(context) {
  set_ = assets.allocate_set(pipelines.scene_set_layout);
}

SceneData::~SceneData() {
  for (Buffer& buffer : buffers_) destroy_buffer(context_, buffer);
  destroy_buffer(context_, gizmos_);
}

// The buffers are overwritten in place, so the GPU must have finished the frame that last read
// them.
void SceneData::upload(const FramePlan& plan, const ShadowMaps& shadow_maps) {
  constexpr VkBufferUsageFlags kStorage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  bool grown = fill(context_, buffers_[0], kStorage, {bytes_of(plan.gpu_views)});
  // The ambient vec4 fills the first 16 bytes, so the lights start at offset 16.
  grown |=
      fill(context_, buffers_[1], kStorage,
           {std::as_bytes(std::span<const glm::vec4>(&plan.ambient, 1)), bytes_of(plan.lights)});
  grown |= fill(context_, buffers_[2], kStorage, {bytes_of(plan.instances)});
  grown |= fill(context_, buffers_[3], kStorage, {bytes_of(plan.draw_instances)});
  grown |= fill(context_, buffers_[4], kStorage, {bytes_of(plan.cluster_words)});
  grown |= fill(context_, buffers_[5], kStorage, {bytes_of(plan.cluster_lights)});
  grown |= fill(context_, buffers_[6], kStorage, {bytes_of(plan.directional_lights)});
  grown |= fill(context_, buffers_[kShadowLookupsBinding], VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                {std::as_bytes(std::span<const GpuShadowLookups>(&plan.shadow_lookups, 1))});
  // The result is dropped because the gizmo vertices are not part of the descriptor set.
  fill(context_, gizmos_, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, {bytes_of(plan.gizmo_vertices)});
  // A new buffer may reuse the old one's handle value, so growth, not the handle, says when.
  if (!grown && written_shadows_ == shadow_maps.generation()) return;
  VkDescriptorBufferInfo buffer_infos[kSceneBuffers];
  VkDescriptorImageInfo image_infos[3] = {shadow_maps.sampled(ShadowKind::Directional),
                                          shadow_maps.sampled(ShadowKind::Spot),
                                          shadow_maps.sampled(ShadowKind::Point)};
  VkWriteDescriptorSet writes[kSceneBindings];
  for (std::uint32_t i = 0; i < kSceneBindings; ++i) {
    writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    writes[i].dstSet = set_;
    writes[i].dstBinding = i;
    writes[i].descriptorCount = 1;
    if (i < kSceneBuffers) {
      buffer_infos[i] = {buffers_[i].buffer, 0, VK_WHOLE_SIZE};
      writes[i].descriptorType = i == kShadowLookupsBinding ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
                                                            : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
      writes[i].pBufferInfo = &buffer_infos[i];
    } else {
      writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
      writes[i].pImageInfo = &image_infos[i - kSceneBuffers];
    }
  }
  vkUpdateDescriptorSets(context_.device, kSceneBindings, writes, 0, nullptr);
  // The starting value ~0 matches no generation reached in practice, so the first upload writes
  // the set.
  written_shadows_ = shadow_maps.generation();
}

}  // namespace engine::render::vk
