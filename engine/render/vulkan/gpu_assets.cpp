/*
 * Makes the Vulkan copies of meshes, images and materials on first use and keeps them until the
 * asset changes or goes away. Entries are found by asset index, while a stored generation and
 * version tell whether a mesh or image is still the one asked for. Materials build on textures:
 * material_set() resolves each of its images through texture() and rewrites its descriptor set
 * only when a view or sampler differs. Whatever a frame in flight may still use is destroyed or
 * rewritten only after before_change_ has been called. Refused assets keep an empty entry, so they
 * are not examined again on every look-up.
 */
#include "engine/render/vulkan/gpu_assets.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include <glm/common.hpp>

#include "engine/log/log.hpp"
#include "engine/render/vulkan/vk_check.hpp"

namespace engine::render::vk {
namespace {

constexpr const char* kTarget = "engine::render";

// The sRGB format is decoded to linear when sampled, while the Unorm ones are read as stored, as
// data such as normals needs. The return after the switch serves only values outside the enum.
VkFormat vk_format(ImageFormat format) {
  switch (format) {
    case ImageFormat::Rgba8Srgb:
      return VK_FORMAT_R8G8B8A8_SRGB;
    case ImageFormat::Rgba8Unorm:
      return VK_FORMAT_R8G8B8A8_UNORM;
    case ImageFormat::R8Unorm:
      return VK_FORMAT_R8_UNORM;
    case ImageFormat::Rgba16Float:
      return VK_FORMAT_R16G16B16A16_SFLOAT;
    case ImageFormat::Rg11b10Float:
      return VK_FORMAT_B10G11R11_UFLOAT_PACK32;
    case ImageFormat::Rgb9e5Float:
      return VK_FORMAT_E5B9G9R9_UFLOAT_PACK32;
  }
  return VK_FORMAT_R8G8B8A8_SRGB;
}

VkSamplerAddressMode vk_address(AddressMode mode) {
  switch (mode) {
    case AddressMode::Repeat:
      return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case AddressMode::ClampToEdge:
      return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case AddressMode::MirroredRepeat:
      return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
  }
  return VK_SAMPLER_ADDRESS_MODE_REPEAT;
}

VkFilter vk_filter(FilterMode mode) {
  return mode == FilterMode::Nearest ? VK_FILTER_NEAREST : VK_FILTER_LINEAR;
}

// Settings that make the same Vulkan sampler give the same key.
std::uint64_t sampler_key(const ImageSampler& s) {
  // Clamped just as sampler() does, so requests for 0 and 1 share one key. The address and filter
  // modes get four bits each; anisotropy starts at bit 20 and, as 16 needs five bits, address_w
  // waits until bit 28.
  std::uint16_t anisotropy = std::clamp<std::uint16_t>(s.anisotropy, 1, 16);
  return static_cast<std::uint64_t>(s.address_u) | static_cast<std::uint64_t>(s.address_v) << 4 |
         static_cast<std::uint64_t>(s.mag_filter) << 8 |
         static_cast<std::uint64_t>(s.min_filter) << 12 |
         static_cast<std::uint64_t>(s.mipmap_filter) << 16 |
         static_cast<std::uint64_t>(anisotropy) << 20 |
         static_cast<std::uint64_t>(s.address_w) << 28;
}

// Unorm, so that the given bytes reach the shader without a gamma curve: 128 reads as about 0.502.
Image solid_image(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Image image;
  image.width = 1;
  image.height = 1;
  image.format = ImageFormat::Rgba8Unorm;
  image.pixels = {r, g, b, 255};
  return image;
}

}  // namespace

// The pool has to exist before the two fallback textures, because make_texture() allocates a set
// from it. It also takes the set layout from the pipelines, which must therefore be built already.
GpuAssets::GpuAssets(const Context& context, Pipelines& pipelines,
                     std::function<void()> before_change)
    : context_(context), pipelines_(pipelines), before_change_(std::move(before_change)) {
  // Totals for the whole pool, not per set: a texture set takes one image sampler and a material
  // set kMaterialTextures of them.
  std::array<VkDescriptorPoolSize, 3> sizes{{{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 16384},
                                             {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 64},
                                             {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 16}}};
  VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  // Vulkan allows single sets to be given back, as free_set() does, only for a pool made with this
  // flag.
  info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
  info.maxSets = 8192;
  info.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
  info.pPoolSizes = sizes.data();
  check(vkCreateDescriptorPool(context.device, &info, nullptr, &pool_), "vkCreateDescriptorPool");
  // White is neutral wherever a texture is multiplied with a material's factor, so a missing
  // texture leaves the factor as it is.
  white_ = make_texture(solid_image(255, 255, 255));
  // Unpacked from 0..1 to -1..1, these bytes give about (0, 0, 1), a normal that leaves the
  // surface's own unchanged.
  flat_normal_ = make_texture(solid_image(128, 128, 255));
}

// Nothing here waits for the device, so frames that use these objects must have finished. The
// descriptor sets are not freed one by one, as they go with their pool.
GpuAssets::~GpuAssets() {
  for (auto& [index, mesh] : meshes_) {
    destroy_buffer(context_, mesh.vertices);
    destroy_buffer(context_, mesh.indices);
  }
  for (auto& [index, texture] : textures_) destroy_image(context_, texture.image);
  destroy_image(context_, white_.image);
  destroy_image(context_, flat_normal_.image);
  for (auto& [key, sampler] : samplers_) vkDestroySampler(context_.device, sampler, nullptr);
  vkDestroyDescriptorPool(context_.device, pool_, nullptr);
}

// Returns the uploaded mesh, uploading it first if it is new or changed. Null means the asset is
// missing, fails validation or has no indices, and the caller skips the draw.
const GpuMesh* GpuAssets::mesh(AssetId<Mesh> handle, const Assets<Mesh>& meshes) {
  const Mesh* source = meshes.get(handle);
  if (!source) return nullptr;
  std::uint64_t version = meshes.version(handle);
  auto found = meshes_.find(handle.index);
  if (found != meshes_.end() && found->second.generation == handle.generation &&
      found->second.version == version) {
    // An index count of 0 marks an entry that was refused, so a bad mesh costs one look-up per
    // call and no second validation until its version changes.
    return found->second.index_count > 0 ? &found->second : nullptr;
  }
  if (found != meshes_.end()) {
    // A frame in flight may still read the old buffers, so this has to come before they are
    // destroyed.
    before_change_();
    destroy_buffer(context_, found->second.vertices);
    destroy_buffer(context_, found->second.indices);
    meshes_.erase(found);
  }
  // The entry is made before the checks, so a refusal is remembered as well.
  GpuMesh& gpu = meshes_[handle.index];
  gpu.generation = handle.generation;
  gpu.version = version;
  if (auto problem = source->validate()) {
    // Keyed by index and version: an edited mesh that is still wrong is reported anew, the same
    // one is not.
    if (!reported_.try_emplace({handle.index, version}, true).second) return nullptr;
    engine::log::warn(kTarget, "Mesh skipped: {}", *problem);
    return nullptr;
  }
  if (source->indices.empty()) return nullptr;
  // The box starts at a real vertex; starting at zero would stretch the box of a mesh far from the
  // origin all the way back to it.
  gpu.bounds_min = gpu.bounds_max = source->positions.front();
  for (const glm::vec3& p : source->positions) {
    gpu.bounds_min = glm::min(gpu.bounds_min, p);
    gpu.bounds_max = glm::max(gpu.bounds_max, p);
  }
  // The asset is const, so missing attributes are filled in on a copy. Tangents depend on normals
  // and texture coordinates, hence they come last.
  Mesh filled = *source;
  if (filled.normals.empty()) compute_normals(filled);
  if (filled.uvs.empty()) filled.uvs.assign(filled.positions.size(), glm::vec2(0.0f));
  if (filled.tangents.empty()) generate_tangents(filled);
  std::vector<float> interleaved;
  // Twelve floats a vertex: position 3, normal 3, texture coordinates 2, tangent 4, which makes 48
  // bytes. The order written below must match the vertex input of the pipelines.
  interleaved.reserve(filled.positions.size() * 12);
  for (std::size_t i = 0; i < filled.positions.size(); ++i) {
    const glm::vec3& p = filled.positions[i];
    const glm::vec3& n = filled.normals[i];
    const glm::vec2& uv = filled.uvs[i];
    const glm::vec4& t = filled.tangents[i];
    interleaved.insert(interleaved.end(),
                       {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y, t.x, t.y, t.z, t.w});
  }
  VkDeviceSize vertex_bytes = interleaved.size() * sizeof(float);
  VkDeviceSize index_bytes = filled.indices.size() * sizeof(std::uint32_t);
  gpu.vertices =
      create_buffer(context_, vertex_bytes,
                    VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, false);
  gpu.indices =
      create_buffer(context_, index_bytes,
                    VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, false);
  // One staging buffer serves both copies, vertices first: with 100 vertices the indices start at
  // byte 4800, and that offset returns as the source of the index copy.
  Buffer staging =
      create_buffer(context_, vertex_bytes + index_bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true);
  std::memcpy(staging.mapped, interleaved.data(), vertex_bytes);
  std::memcpy(static_cast<char*>(staging.mapped) + vertex_bytes, filled.indices.data(),
              index_bytes);
  submit_now(context_, [&](VkCommandBuffer cmd) {
    VkBufferCopy vertex_copy{0, 0, vertex_bytes};
    vkCmdCopyBuffer(cmd, staging.buffer, gpu.vertices.buffer, 1, &vertex_copy);
    VkBufferCopy index_copy{vertex_bytes, 0, index_bytes};
    vkCmdCopyBuffer(cmd, staging.buffer, gpu.indices.buffer, 1, &index_copy);
  });
  // Destroying the staging buffer here relies on submit_now returning only once the copy has
  // finished.
  destroy_buffer(context_, staging);
  // Set only now that the buffers are filled, since a cached entry is handed out only when its
  // count is above 0.
  gpu.index_count = static_cast<std::uint32_t>(filled.indices.size());
  return &gpu;
}

// Drops the copies of meshes and images whose assets no longer exist. Passing null for a table
// drops every copy of that kind.
void GpuAssets::collect(const Assets<Mesh>* meshes, const Assets<Image>* images) {
  for (auto it = meshes_.begin(); it != meshes_.end();) {
    // The id is rebuilt with the stored generation, so a slot that now holds another asset counts
    // as gone.
    if (meshes && meshes->contains(AssetId<Mesh>{it->first, it->second.generation})) {
      ++it;
      continue;
    }
    before_change_();
    destroy_buffer(context_, it->second.vertices);
    destroy_buffer(context_, it->second.indices);
    // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
    it = meshes_.erase(it);
  }
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (images && images->contains(AssetId<Image>{it->first, it->second.generation})) {
      ++it;
      continue;
    }
    before_change_();
    destroy_texture(it->second);
    it = textures_.erase(it);
  }
}

// Images with equal settings share one sampler, which lives until the destructor; no caller may
// destroy it.
VkSampler GpuAssets::sampler(const ImageSampler& s) {
  std::uint16_t anisotropy = std::clamp<std::uint16_t>(s.anisotropy, 1, 16);
  auto [it, inserted] = samplers_.try_emplace(sampler_key(s), VK_NULL_HANDLE);
  if (inserted) {
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = vk_filter(s.mag_filter);
    info.minFilter = vk_filter(s.min_filter);
    info.mipmapMode = s.mipmap_filter == FilterMode::Nearest ? VK_SAMPLER_MIPMAP_MODE_NEAREST
                                                             : VK_SAMPLER_MIPMAP_MODE_LINEAR;
    info.addressModeU = vk_address(s.address_u);
    info.addressModeV = vk_address(s.address_v);
    info.addressModeW = vk_address(s.address_w);
    // The device's limit wins: 16 asked for where it allows 8 gives 8. A limit of 1 or less turns
    // the feature off below.
    float max_anisotropy = std::min(static_cast<float>(anisotropy), context_.max_anisotropy);
    info.anisotropyEnable = max_anisotropy > 1.0f;
    info.maxAnisotropy = max_anisotropy;
    // Without this the zeroed structure would hold maxLod at 0 and no smaller mip level would be
    // read.
    info.maxLod = VK_LOD_CLAMP_NONE;
    check(vkCreateSampler(context_.device, &info, nullptr, &it->second), "vkCreateSampler");
  }
  return it->second;
}

// The caller owns the set until it calls free_set() or the pool goes. Running out of the pool's
// sets or descriptors surfaces through check().
VkDescriptorSet GpuAssets::allocate_set(VkDescriptorSetLayout layout) {
  VkDescriptorSetAllocateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  info.descriptorPool = pool_;
  info.descriptorSetCount = 1;
  info.pSetLayouts = &layout;
  VkDescriptorSet set;
  check(vkAllocateDescriptorSets(context_.device, &info, &set), "vkAllocateDescriptorSets");
  return set;
}

// Vulkan requires that no pending command buffer still uses the set.
void GpuAssets::free_set(VkDescriptorSet set) {
  vkFreeDescriptorSets(context_.device, pool_, 1, &set);
}

// Writes binding 0, the only one a texture set uses here. The set must be new, or before_change_
// must have been called first, and the image has to be in the shader-read layout by the time it is
// sampled.
void GpuAssets::write_texture_set(VkDescriptorSet set, VkImageView view, VkSampler sampler) {
  VkDescriptorImageInfo image{sampler, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
  write.dstSet = set;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
  write.pImageInfo = &image;
  vkUpdateDescriptorSets(context_.device, 1, &write, 0, nullptr);
}

// Builds the image, its sampler and its own descriptor set. It expects a source that texture() has
// checked and leaves generation and version for the caller to fill in.
GpuTexture GpuAssets::make_texture(const Image& image) {
  GpuTexture texture;
  VkFormat format = vk_format(image.format);
  VkExtent2D extent{image.width, image.height};
  // A render target starts cleared and its asset's pixels are not used; any other image is filled
  // from them.
  if (image.render_target) {
    texture.image =
        create_image(context_, extent, format,
                     VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                         VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    // A target no camera has drawn into yet reads as transparent black.
    submit_now(context_, [&](VkCommandBuffer cmd) {
      // Clearing needs the transfer layout, and the second transition brings the image to the
      // layout its descriptor set declares, so it can be sampled even before a camera draws.
      transition(cmd, texture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
      VkClearColorValue clear{};
      VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
      vkCmdClearColorImage(cmd, texture.image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clear,
                           1, &range);
      transition(cmd, texture.image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    });
  } else {
    constexpr VkImageUsageFlags kUsage = VK_IMAGE_USAGE_SAMPLED_BIT |
                                         VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                         VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    // A volume has depth instead of array layers and takes its own path; its mip count is worked
    // out from all three sizes.
    if (image.dimension == ImageDimension::D3) {
      VkExtent3D size{image.width, image.height, image.depth};
      texture.image =
          create_volume_image(context_, size, format, kUsage,
                              image.mipmaps ? mip_levels_for(context_, size, format) : 1);
    } else {
      // A cube is stored as six array layers and needs a cube view, which the flag asks for.
      bool cube = image.dimension == ImageDimension::Cube;
      texture.image = create_image(
          context_, extent, format, kUsage, VK_IMAGE_ASPECT_COLOR_BIT,
          image.mipmaps ? mip_levels_for(context_, {image.width, image.height, 1}, format) : 1,
          ImageLayers{cube ? 6u : 1u, cube});
    }
    upload_image(context_, texture.image, image.pixels.data(), image.pixels.size());
  }
  texture.dimension = image.dimension;
  texture.sampler = sampler(image.sampler);
  // Kept so that texture() can notice new sampler settings by comparing keys.
  texture.sampler_key = sampler_key(image.sampler);
  texture.set = allocate_set(pipelines_.texture_set_layout);
  write_texture_set(texture.set, texture.image.view, texture.sampler);
  return texture;
}

// Swaps the sampler and leaves the image alone, so a render target keeps its contents. Material
// sets that use the texture follow at their next material_set() call, which compares samplers too.
void GpuAssets::resample(GpuTexture& texture, const ImageSampler& settings) {
  before_change_();  // the texture's own set may be bound by a frame in flight
  texture.sampler = sampler(settings);
  texture.sampler_key = sampler_key(settings);
  write_texture_set(texture.set, texture.image.view, texture.sampler);
}

// The caller must have called before_change_ first, since the image and set go at once.
void GpuAssets::destroy_texture(GpuTexture& texture) {
  // A material set naming the freed view must be rewritten, even if a new view reuses the handle.
  for (auto& [material, set] : materials_) {
    for (VkImageView& view : set.views) {
      // A null view matches no live texture, so the comparison in material_set() fails and the set
      // is written again.
      if (view == texture.image.view) view = VK_NULL_HANDLE;
    }
  }
  destroy_image(context_, texture.image);
  // An entry refused as malformed has no set to give back.
  if (texture.set != VK_NULL_HANDLE) free_set(texture.set);
  texture = {};
}

// Returns the uploaded texture, making or remaking it when needed. Null means the image is
// missing, malformed or not of the dimension asked for; material_set() then uses a fallback.
GpuTexture* GpuAssets::texture(AssetId<Image> handle, const Assets<Image>& images,
                               ImageDimension dimension) {
  const Image* source = images.get(handle);
  // The view's type must fit the sampler declared in the shader, so a cube is not handed out where
  // a flat image is expected.
  if (!source || source->dimension != dimension) return nullptr;
  std::uint64_t version = images.version(handle);
  auto found = textures_.find(handle.index);
  if (found != textures_.end() && found->second.generation == handle.generation) {
    // A render target keeps its pixels: only a new size or format replaces it.
    bool same = found->second.version == version ||
                (source->render_target && found->second.image.extent.width == source->width &&
                 found->second.image.extent.height == source->height &&
                 found->second.image.format == vk_format(source->format));
    if (same) {
      GpuTexture& kept = found->second;
      // Takes over the new version of a kept render target, so the next call matches at once.
      kept.version = version;
      // The empty entry of an image refused earlier: same version, same answer.
      if (kept.image.image == VK_NULL_HANDLE) return nullptr;
      // A target kept across versions may still have new sampler settings, and for those rewriting
      // its set is enough.
      if (kept.sampler_key != sampler_key(source->sampler)) resample(kept, source->sampler);
      return &kept;
    }
  }
  if (found != textures_.end()) {
    before_change_();
    destroy_texture(found->second);
    textures_.erase(found);
  }
  // Entered before the checks, so a malformed image leaves an empty entry behind and is not
  // checked again at this version.
  GpuTexture& gpu = textures_[handle.index];
  gpu.generation = handle.generation;
  gpu.version = version;
  const std::uint32_t most = source->dimension == ImageDimension::D3 ? 2048 : 16384;
  // Rejects zero or oversized dimensions, cubes whose faces are not square, render targets that
  // are not flat, and pixel data of the wrong length. A render target's pixels are not measured,
  // as it starts cleared.
  bool malformed = source->width == 0 || source->height == 0 || source->depth == 0 ||
                   source->width > most || source->height > most || source->depth > most ||
                   (source->dimension == ImageDimension::Cube && source->width != source->height) ||
                   (source->render_target && source->dimension != ImageDimension::D2) ||
                   (!source->render_target && source->pixels.size() != source->expected_bytes());
  if (malformed) {
    // Meshes and images share reported_, and the top bit keeps them apart: image 3 is filed under
    // 0x80000003, mesh 3 under 3.
    if (reported_.try_emplace({handle.index | 0x80000000u, version}, true).second) {
      engine::log::warn(kTarget, "Image skipped: {}x{}x{} with {} bytes of pixels", source->width,
                        source->height, source->layer_count(), source->pixels.size());
    }
    return nullptr;
  }
  GpuTexture made = make_texture(*source);
  made.generation = handle.generation;
  made.version = version;
  gpu = made;
  return &gpu;
}

// Returns the descriptor set holding the material's textures. Entries are found by index alone,
// which is enough because the contents are compared: a reused slot with other textures is
// rewritten, and one with the same textures can keep its set.
VkDescriptorSet GpuAssets::material_set(AssetId<StandardMaterial> handle,
                                        const StandardMaterial& material,
                                        const Assets<Image>* images) {
  auto resolve = [&](const std::optional<ImageHandle>& image,
                     GpuTexture& fallback) -> const GpuTexture& {
    if (image && images) {
      if (GpuTexture* found = texture(*image, *images)) return *found;
    }
    return fallback;
  };
  // The position in this array is the binding number: base colour is 0, metallic-roughness 1,
  // normal map 2, emissive 3 and occlusion 4. Only the normal map falls back to the flat normal,
  // since white would tilt it.
  const GpuTexture* textures[kMaterialTextures] = {
      &resolve(material.base_color_texture, white_),
      &resolve(material.metallic_roughness_texture, white_),
      &resolve(material.normal_map_texture, flat_normal_),
      &resolve(material.emissive_texture, white_), &resolve(material.occlusion_texture, white_)};
  MaterialSet& entry = materials_[handle.index];
  bool same = entry.set != VK_NULL_HANDLE;
  for (std::uint32_t i = 0; i < kMaterialTextures; ++i)
    same = same && entry.views[i] == textures[i]->image.view &&
           entry.samplers[i] == textures[i]->sampler;
  if (same) return entry.set;
  // No frame can know a set that has just been allocated, so only rewriting an old one needs the
  // call in the other branch.
  if (entry.set == VK_NULL_HANDLE) {
    entry.set = allocate_set(pipelines_.material_set_layout);
  } else {
    before_change_();  // the set may be bound by a frame in flight
  }
  VkDescriptorImageInfo infos[kMaterialTextures];
  VkWriteDescriptorSet writes[kMaterialTextures];
  // The chosen views and samplers are stored along with the writes, for the next call to compare.
  // Each write points into infos, which must outlive the update below.
  for (std::uint32_t i = 0; i < kMaterialTextures; ++i) {
    entry.views[i] = textures[i]->image.view;
    entry.samplers[i] = textures[i]->sampler;
    infos[i] = {textures[i]->sampler, textures[i]->image.view,
                VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    writes[i].dstSet = entry.set;
    writes[i].dstBinding = i;
    writes[i].descriptorCount = 1;
    writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    writes[i].pImageInfo = &infos[i];
  }
  vkUpdateDescriptorSets(context_.device, kMaterialTextures, writes, 0, nullptr);
  return entry.set;
}

}  // namespace engine::render::vk
