#pragma once

#include <map>
#include <span>
#include <tuple>

#include <vulkan/vulkan.h>

#include "engine/render/vulkan/context.hpp"

namespace engine::render::vk {

constexpr VkFormat kHdrFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr VkFormat kDepthFormat = VK_FORMAT_D32_SFLOAT;
/// The scene set: storage buffers at bindings 0 to 6, the shadow look-ups' uniform buffer at 7,
/// shadow maps at 8 to 10 (scene.glsl).
constexpr std::uint32_t kSceneBuffers = 8;
constexpr std::uint32_t kShadowLookupsBinding = 7;
constexpr std::uint32_t kSceneBindings = 11;
constexpr std::uint32_t kMaterialTextures = 5;

/// Push constants of the mesh pipelines; mirrors `DrawConstants` in mesh_constants.glsl.
struct DrawConstants {
  std::uint32_t view_flags[4];
  float base_color[4];
  float emissive[4];
  float params[4];
  float uv_row0[4];
  float uv_row1[4];
};

/// Size of the shadow pipelines' push constants: `ShadowConstants` in shadow.vert, a matrix and
/// three vectors.
constexpr std::uint32_t kShadowConstantsSize = 112;

/// Material flags the mesh shaders read (mesh_constants.glsl).
enum MaterialFlag : std::uint32_t {
  kFlagBaseTexture = 1u,
  kFlagMetallicRoughnessTexture = 2u,
  kFlagNormalTexture = 4u,
  kFlagEmissiveTexture = 8u,
  kFlagUnlit = 16u,
  kFlagDoubleSided = 128u,
  kFlagOcclusionTexture = 256u,
};

/// Parts of the mesh shader a camera's view needs. A software GPU runs code under a branch not
/// taken all the same, so views leave out what they do not need by pipeline
/// (mesh_constants.glsl). The number of the view's directional lights with shadows (at most 4)
/// is a part too, from bit `kFeatureDirectionalShadowShift` on.
enum MeshFeature : std::uint32_t {
  kFeaturePlainDirectional = 1u,
  kFeatureShadowedSpot = 2u,
  kFeatureEnvironment = 4u,
  kFeatureShadowedPoint = 8u,
};
constexpr std::uint32_t kFeatureDirectionalShadowShift = 4;

/// Vertex data a pipeline reads: none, interleaved mesh vertices (48 bytes), their positions and
/// UVs only (shadows, 2D meshes), or gizmo line ends.
enum class Vertices { None, Mesh, MeshPositionUv, Gizmo };

struct PipelineDesc {
  std::span<const unsigned char> vertex;
  std::span<const unsigned char> fragment;  ///< empty: depth only
  VkPipelineLayout layout;
  VkFormat color_format;  ///< VK_FORMAT_UNDEFINED: no colour attachment
  VkFormat depth_format = VK_FORMAT_UNDEFINED;
  Vertices vertices = Vertices::None;
  bool blend = false;
  bool depth_test = true;  ///< with a depth format
  bool depth_write = false;
  VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  std::uint32_t alpha_mode = 0;  ///< specialisation constant 0 of the fragment shader
  /// `MeshFeature` bits: specialisation constants 1 to 5 of the fragment shader.
  std::uint32_t features = ~0u;
  /// Whether the device filters depth comparisons linearly: specialisation constant 6.
  bool linear_shadow_filter = true;
  /// Colour factors when blending; alpha always adds the source over the rest.
  VkBlendFactor src_color = VK_BLEND_FACTOR_SRC_ALPHA;
  VkBlendFactor dst_color = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
};

VkPipeline create_pipeline(VkDevice device, const PipelineDesc& desc);
/// Whether `device` filters the depth format linearly (shadow map comparisons).
bool depth_filters_linearly(VkPhysicalDevice device);
VkPipeline create_compute_pipeline(VkDevice device, VkPipelineLayout layout,
                                   std::span<const unsigned char> code);
/// A write of one image (sampled or storage) or one buffer into `binding` of `set`; `info` must
/// outlive the vkUpdateDescriptorSets call.
VkWriteDescriptorSet image_write(VkDescriptorSet set, std::uint32_t binding, VkDescriptorType type,
                                 const VkDescriptorImageInfo* info);
VkWriteDescriptorSet buffer_write(VkDescriptorSet set, std::uint32_t binding, VkDescriptorType type,
                                  const VkDescriptorBufferInfo* info);
VkDescriptorSetLayout create_set_layout(VkDevice device,
                                        std::span<const VkDescriptorSetLayoutBinding> bindings);
VkPipelineLayout create_layout(VkDevice device, std::span<const VkDescriptorSetLayout> sets,
                               std::uint32_t push_size, VkShaderStageFlags push_stages);

/// Descriptor layouts, pipeline layouts and pipelines. Pipelines that write the output image are
/// made per output format on first use (the swapchain's format is known only at run time).
class Pipelines {
 public:
  explicit Pipelines(const Context& context);
  ~Pipelines();
  Pipelines(const Pipelines&) = delete;
  Pipelines& operator=(const Pipelines&) = delete;

  VkPipeline tonemap(VkFormat format);
  VkPipeline ui(VkFormat format);
  /// The pipeline of a registered fragment shader, for UI quads or for 2D meshes; VK_NULL_HANDLE
  /// (logged once) when the shader is unusable.
  VkPipeline custom(std::uint32_t shader_id, std::span<const std::uint32_t> fragment, bool mesh,
                    VkFormat format);

  /// Views, lights, instances, clusters and shadow maps (scene.glsl).
  VkDescriptorSetLayout scene_set_layout = VK_NULL_HANDLE;
  VkDescriptorSetLayout material_set_layout = VK_NULL_HANDLE;  ///< five material textures
  VkDescriptorSetLayout texture_set_layout = VK_NULL_HANDLE;   ///< one sampled image
  VkDescriptorSetLayout quads_set_layout = VK_NULL_HANDLE;     ///< UI quads
  VkDescriptorSetLayout custom_set_layout = VK_NULL_HANDLE;    ///< uniform block and four images
  /// The auto exposure state of every camera target (exposure.glsl), for tone mapping too.
  VkDescriptorSetLayout exposure_set_layout = VK_NULL_HANDLE;
  /// A camera's environment light: its cube and the entries of every view (set 2 of the mesh
  /// pipelines, pbr.frag).
  VkDescriptorSetLayout environment_set_layout = VK_NULL_HANDLE;
  VkPipelineLayout mesh_layout = VK_NULL_HANDLE;
  VkPipelineLayout shadow_layout = VK_NULL_HANDLE;
  VkPipelineLayout gizmo_layout = VK_NULL_HANDLE;
  VkPipelineLayout tonemap_layout = VK_NULL_HANDLE;
  VkPipelineLayout ui_layout = VK_NULL_HANDLE;
  VkPipelineLayout custom_layout = VK_NULL_HANDLE;
  /// The mesh pipeline of an alpha mode (opaque, mask, blend) and `MeshFeature`s, made on first
  /// use; opaque ones never discard, so depth is tested before shading.
  VkPipeline mesh(std::uint32_t alpha_mode, std::uint32_t features);
  /// Depth-only shadow casters: whole, and cut by alpha.
  VkPipeline shadow_opaque = VK_NULL_HANDLE;
  VkPipeline shadow_mask = VK_NULL_HANDLE;
  /// Gizmo lines hidden by nearer surfaces, and drawn over everything.
  VkPipeline gizmo_tested = VK_NULL_HANDLE;
  VkPipeline gizmo_overlay = VK_NULL_HANDLE;

 private:
  const Context& context_;
  std::map<VkFormat, VkPipeline> tonemap_;
  std::map<VkFormat, VkPipeline> ui_;
  std::map<std::tuple<std::uint32_t, bool, VkFormat>, VkPipeline> custom_;
  std::map<std::uint32_t, VkPipeline> mesh_;  // by alpha mode << 8 | features
  bool linear_shadow_filter_ = true;
};

}  // namespace engine::render::vk
