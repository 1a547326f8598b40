/*
 * Draws fog volumes in two steps: a fullscreen pass marches them into a reduced image per view,
 * and a second one blends that image over the camera's HDR target. For each frame, prepare packs
 * the visible volumes and their density textures into the slot's arrays and buffer. Then wants
 * tells whether a camera has anything to march, and record draws it. Volume data and descriptor
 * sets exist per frame slot, while the fog images are shared between slots, which is why replacing
 * one first runs the callback.
 */
#include "engine/render/vulkan/pass_fog.hpp"

#include <algorithm>
#include <cstring>

#include <glm/matrix.hpp>

#include "engine/log/log.hpp"
#include "engine/render/vulkan/shader_code.hpp"

namespace engine::render::vk {
namespace {

// One element of the storage buffer. Every member is a vec4, uvec4 or mat4, so the 144 bytes hold
// no hidden padding and an array of them matches the shader's stride.
struct GpuFogVolume {
  glm::mat4 local_from_world;
  glm::vec4 fog_color;
  glm::vec4 density_offset;
  glm::vec4 params;
  glm::vec4 tint_texture;
  glm::uvec4 layers;
};

// Push constants of the marching pass: 64 bytes of matrix and four 16-byte vectors, 128 in all.
// That is the whole size Vulkan 1.3 guarantees, so another member may not fit on some devices.
struct FogConstants {
  glm::mat4 world_from_clip;
  glm::vec4 ambient;
  glm::uvec4 counts;
  glm::vec4 jitter;
  glm::uvec4 block;
};

}  // namespace

FogPass::FogPass(const Context& context, Pipelines& pipelines, GpuAssets& assets,
                 std::function<void()> before_change)
    : context_(context),
      pipelines_(pipelines),
      assets_(assets),
      before_change_(std::move(before_change)) {
  std::array<VkDescriptorSetLayoutBinding, 3> bindings{{
      {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
      {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
      {2, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kMaxDensityTextures,
       VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
  }};
  set_layout_ = create_set_layout(context.device, bindings);
  std::array<VkDescriptorSetLayout, 2> sets{pipelines.scene_set_layout, set_layout_};
  layout_ = create_layout(context.device, sets, sizeof(FogConstants), VK_SHADER_STAGE_FRAGMENT_BIT);
  pipeline_ = create_pipeline(
      context.device, {shader_code::fullscreen_vert, shader_code::fog_frag, layout_, kHdrFormat});
  PipelineDesc composite{shader_code::fullscreen_vert, shader_code::fog_composite_frag,
                         pipelines.tonemap_layout, kHdrFormat};
  composite.blend = true;
  // The result is fog colour + scene * fog alpha, so alpha is the share of the scene that still
  // shows through. Fog of 0.2 with alpha 0.75 over a scene value of 0.4 gives 0.2 + 0.3 = 0.5.
  composite.src_color = VK_BLEND_FACTOR_ONE;
  composite.dst_color = VK_BLEND_FACTOR_SRC_ALPHA;
  composite_ = create_pipeline(context.device, composite);
  ImageSampler smooth;
  smooth.address_u = smooth.address_v = AddressMode::ClampToEdge;
  smooth_sampler_ = assets.sampler(smooth);
  ImageSampler exact;
  exact.address_u = exact.address_v = AddressMode::ClampToEdge;
  // Nearest filtering keeps depths on either side of an edge from being averaged into a depth
  // where no surface lies.
  exact.mag_filter = exact.min_filter = exact.mipmap_filter = FilterMode::Nearest;
  depth_sampler_ = assets.sampler(exact);
  // A 1x1x1 volume of full density for the texture slots a frame does not use.
  no_density_ = create_volume_image(context, {1, 1, 1}, VK_FORMAT_R8G8B8A8_UNORM,
                                    VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
  const std::uint8_t full[4] = {255, 255, 255, 255};
  upload_image(context, no_density_, full, sizeof(full));
}

// No frame may still be using these objects. Samplers and descriptor sets belong to GpuAssets and
// are left to it.
FogPass::~FogPass() {
  for (Slot& slot : slots_) destroy_buffer(context_, slot.volumes);
  for (FogImage& fog : images_) destroy_image(context_, fog.image);
  destroy_image(context_, no_density_);
  vkDestroyPipeline(context_.device, pipeline_, nullptr);
  vkDestroyPipeline(context_.device, composite_, nullptr);
  vkDestroyPipelineLayout(context_.device, layout_, nullptr);
  vkDestroyDescriptorSetLayout(context_.device, set_layout_, nullptr);
}

// Rebuilds the slot from nothing, so the GPU must have finished the last frame that used it. Count
// and layers are reset first; a frame without fog thus leaves wants false.
void FogPass::prepare(const RenderFrame& frame, const RenderAssets& assets, std::size_t slot) {
  Slot& s = slots_[slot];
  s.count = 0;
  s.layers = 0;
  // record writes all eight texture descriptors, so each entry needs a valid view and sampler even
  // when no volume uses it.
  s.textures.fill(no_density_.view);
  s.samplers.fill(depth_sampler_);
  std::vector<GpuFogVolume> volumes;
  std::uint32_t textures = 0;
  for (const FogVolumeView& view : frame.fog_volumes) {
    if (volumes.size() == kMaxVolumes) {
      if (!warned_)
        engine::log::warn("engine::render", "More than {} fog volumes; the others are not drawn",
                          kMaxVolumes);
      warned_ = true;
      break;
    }
    const FogVolume& v = view.volume;
    if (!(v.density_factor > 0.0f)) continue;  // nothing to see, and no NaN reaches the GPU
    // -1 marks a volume without a density texture. It also stays when the texture cannot be had or
    // the eight places are taken; the volume is still stored.
    float texture_index = -1.0f;
    if (v.density_texture && assets.images) {
      if (GpuTexture* texture =
              assets_.texture(*v.density_texture, *assets.images, ImageDimension::D3)) {
        // Volumes that share a texture share its place: textures A, B, A get the indices 0, 1, 0.
        // The match is by view alone, so the sampler of the first use serves them all.
        auto found =
            std::find(s.textures.begin(), s.textures.begin() + textures, texture->image.view);
        if (found != s.textures.begin() + textures) {
          texture_index = static_cast<float>(found - s.textures.begin());
        } else if (textures < kMaxDensityTextures) {
          s.textures[textures] = texture->image.view;
          s.samplers[textures] = texture->sampler;
          texture_index = static_cast<float>(textures++);
        }
      }
    }
    // The order follows GpuFogVolume. The inverse takes world positions into the volume's own
    // space, so world_from_local must be invertible. Negative strengths become zero, and the
    // asymmetry is kept strictly between -1 and 1.
    volumes.push_back({glm::inverse(view.world_from_local), v.fog_color,
                       glm::vec4(v.density_factor, v.density_texture_offset),
                       glm::vec4(std::max(v.absorption, 0.0f), std::max(v.scattering, 0.0f),
                                 std::clamp(v.scattering_asymmetry, -0.99f, 0.99f),
                                 std::max(v.light_intensity, 0.0f)),
                       glm::vec4(glm::vec3(v.light_tint), texture_index),
                       glm::uvec4(view.layers.mask, 0, 0, 0)});
    s.layers |= view.layers.mask;
  }
  s.count = static_cast<std::uint32_t>(volumes.size());
  // With a count of zero wants refuses every camera, so the buffer may keep old contents or not
  // exist yet.
  if (volumes.empty()) return;
  ensure_buffer(context_, s.volumes, volumes.size() * sizeof(GpuFogVolume),
                VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
  std::memcpy(s.volumes.mapped, volumes.data(), volumes.size() * sizeof(GpuFogVolume));
}

// Returns the view's image, recreated if the size differs. Growing the vector can move its
// elements, so a reference from an earlier call must not be kept across this one.
FogPass::FogImage& FogPass::fog_image(std::uint32_t view_index, VkExtent2D size) {
  if (images_.size() <= view_index) images_.resize(view_index + 1);
  FogImage& fog = images_[view_index];
  if (fog.image.image != VK_NULL_HANDLE && fog.image.extent.width == size.width &&
      fog.image.extent.height == size.height)
    return fog;
  // The other frame slot may still be sampling the old image, so the callback has to run before it
  // is destroyed and before its set is rewritten.
  if (fog.image.image != VK_NULL_HANDLE) before_change_();
  destroy_image(context_, fog.image);
  fog.image = create_image(context_, size, kHdrFormat,
                           VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
  // The set outlives the image: it is allocated once per view and pointed at each new image.
  if (fog.set == VK_NULL_HANDLE) fog.set = assets_.allocate_set(pipelines_.texture_set_layout);
  assets_.write_texture_set(fog.set, fog.image.view, smooth_sampler_);
  return fog;
}

bool FogPass::wants(std::size_t slot, const CameraView& camera) const {
  const Slot& s = slots_[slot];
  // Testing the union of layers is enough to learn whether at least one volume matches. With
  // volumes on 0b0010 and 0b0100, a camera on 0b0001 gets false and skips both passes.
  return camera.volumetric_fog && s.count > 0 && (s.layers & camera.layers.mask) != 0;
}

// Call only when wants returned true for this slot and camera: the fog settings are dereferenced
// unchecked and the volume buffer must exist.
void FogPass::record(VkCommandBuffer cmd, std::size_t slot, std::uint32_t view_index,
                     const CameraView& camera, const glm::mat4& clip_from_world,
                     VkDescriptorSet scene_set, TargetImages& target) {
  Slot& s = slots_[slot];
  while (s.sets.size() <= view_index) s.sets.push_back(assets_.allocate_set(set_layout_));
  // This slot's last frame has finished, and the set is bound only after this write.
  VkDescriptorSet set = s.sets[view_index];
  VkDescriptorImageInfo depth{depth_sampler_, target.depth.view,
                              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  VkDescriptorBufferInfo buffer{s.volumes.buffer, 0, VK_WHOLE_SIZE};
  std::array<VkDescriptorImageInfo, kMaxDensityTextures> textures;
  for (std::uint32_t i = 0; i < kMaxDensityTextures; ++i)
    textures[i] = {s.samplers[i], s.textures[i], VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  std::array<VkWriteDescriptorSet, 3> writes{};
  // Bindings 0 to 2 share these fields; the storage buffer's type and the texture array's count
  // are corrected below.
  for (std::uint32_t i = 0; i < 3; ++i) {
    writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    writes[i].dstSet = set;
    writes[i].dstBinding = i;
    writes[i].descriptorCount = 1;
    writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
  }
  writes[0].pImageInfo = &depth;
  writes[1].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
  writes[1].pBufferInfo = &buffer;
  writes[2].descriptorCount = kMaxDensityTextures;
  writes[2].pImageInfo = textures.data();
  vkUpdateDescriptorSets(context_.device, static_cast<std::uint32_t>(writes.size()), writes.data(),
                         0, nullptr);

  const VolumetricFog& fog = *camera.volumetric_fog;
  const std::uint32_t block = std::clamp<std::uint32_t>(fog.resolution_divisor, 1, 8);
  const VkExtent2D full = target.hdr.extent;
  // Rounds up so that edge pixels are covered: with a divisor of 4, a height of 1081 gives 271
  // rows, not 270.
  FogImage& fog_target =
      fog_image(view_index, {(full.width + block - 1) / block, (full.height + block - 1) / block});
  FogConstants constants{
      glm::inverse(clip_from_world),
      glm::vec4(glm::vec3(fog.ambient_color) * std::max(fog.ambient_intensity, 0.0f), 0.0f),
      glm::uvec4(view_index, s.count, std::clamp<std::uint32_t>(fog.step_count, 1, 256),
                 camera.layers.mask),
      glm::vec4(std::clamp(fog.jitter, 0.0f, 1.0f), 0.0f, 0.0f, 0.0f), glm::uvec4(block, 0, 0, 0)};
  // The marching shader samples the depth, so it must leave its attachment layout before the pass
  // begins.
  transition(cmd, target.depth, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  begin_color_pass(cmd, fog_target.image, std::nullopt, nullptr);
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_);
  VkDescriptorSet sets[2] = {scene_set, set};
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout_, 0, 2, sets, 0, nullptr);
  vkCmdPushConstants(cmd, layout_, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(constants), &constants);
  // Three vertices with no vertex buffer bound; the vertex shader makes the fullscreen triangle
  // itself.
  vkCmdDraw(cmd, 3, 1, 0, 0);
  vkCmdEndRendering(cmd);

  // Makes the finished fog visible to the composite shader, in the layout its set was written
  // with.
  transition(cmd, fog_target.image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  begin_color_pass(cmd, target.hdr, std::nullopt, nullptr);
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, composite_);
  // The tone-mapping layout has the one sampled image this needs as set 0.
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines_.tonemap_layout, 0, 1,
                          &fog_target.set, 0, nullptr);
  vkCmdDraw(cmd, 3, 1, 0, 0);
  vkCmdEndRendering(cmd);
}

}  // namespace engine::render::vk
