#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>

#include <vulkan/vulkan.h>

#include "engine/render/image.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/vulkan/gpu_resources.hpp"
#include "engine/render/vulkan/pipelines.hpp"

namespace engine::render::vk {

struct GpuMesh {
  Buffer vertices;
  Buffer indices;
  std::uint32_t index_count = 0;
  glm::vec3 bounds_min{0.0f};  ///< local box around the positions
  glm::vec3 bounds_max{0.0f};
  std::uint32_t generation = 0;
  std::uint64_t version = 0;
};

struct GpuTexture {
  GpuImage image;
  ImageDimension dimension = ImageDimension::D2;
  VkSampler sampler = VK_NULL_HANDLE;
  std::uint64_t sampler_key = 0;  ///< of the image's settings `sampler` was made from
  /// The image alone (as a cube or 3D image where it is one), for the UI, tone mapping, the sky.
  VkDescriptorSet set = VK_NULL_HANDLE;
  std::uint32_t generation = 0;
  std::uint64_t version = 0;
};

/// GPU copies of meshes, images and materials, made on first use and remade after an edit. A new
/// sampler alone (`set_image_sampler`) keeps the upload and rewrites only the sets that bind it.
/// Frames still in flight may read what is replaced, so `before_change` (which waits for them)
/// runs first.
class GpuAssets {
 public:
  GpuAssets(const Context& context, Pipelines& pipelines, std::function<void()> before_change);
  ~GpuAssets();
  GpuAssets(const GpuAssets&) = delete;
  GpuAssets& operator=(const GpuAssets&) = delete;

  /// The uploaded mesh, or nullptr for a missing or malformed one (logged once per version).
  const GpuMesh* mesh(AssetId<Mesh> handle, const Assets<Mesh>& meshes);
  /// The uploaded image or render target, or nullptr when missing, malformed or not of
  /// `dimension`.
  GpuTexture* texture(AssetId<Image> handle, const Assets<Image>& images,
                      ImageDimension dimension = ImageDimension::D2);
  /// The descriptor set with the material's five textures (defaults where it has none).
  VkDescriptorSet material_set(AssetId<StandardMaterial> handle, const StandardMaterial& material,
                               const Assets<Image>* images);
  GpuTexture& white() { return white_; }

  /// Frees the GPU copies of meshes and images removed from their collections.
  void collect(const Assets<Mesh>* meshes, const Assets<Image>* images);

  VkDescriptorSet allocate_set(VkDescriptorSetLayout layout);
  void free_set(VkDescriptorSet set);
  void write_texture_set(VkDescriptorSet set, VkImageView view, VkSampler sampler);
  VkSampler sampler(const ImageSampler& settings);

 private:
  GpuTexture make_texture(const Image& image);
  void resample(GpuTexture& texture, const ImageSampler& settings);
  void destroy_texture(GpuTexture& texture);

  const Context& context_;
  Pipelines& pipelines_;
  std::function<void()> before_change_;
  VkDescriptorPool pool_ = VK_NULL_HANDLE;
  std::unordered_map<std::uint32_t, GpuMesh> meshes_;
  std::unordered_map<std::uint32_t, GpuTexture> textures_;
  struct MaterialSet {
    VkDescriptorSet set = VK_NULL_HANDLE;
    VkImageView views[kMaterialTextures] = {};
    VkSampler samplers[kMaterialTextures] = {};
  };
  std::unordered_map<std::uint32_t, MaterialSet> materials_;
  std::map<std::uint64_t, VkSampler> samplers_;
  std::map<std::pair<std::uint32_t, std::uint64_t>, bool> reported_;
  GpuTexture white_;
  GpuTexture flat_normal_;
};

}  // namespace engine::render::vk
