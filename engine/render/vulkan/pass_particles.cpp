/*
 * Draws particle batches as instanced quads that the vertex shader reads from a storage buffer.
 * For each frame, prepare packs all batches into the slot's buffer and notes one range per batch
 * with its texture set and layers. Then record draws the ranges a camera can see, in batch order.
 * It must follow prepare for the same slot, since it reads only what was stored there.
 */
#include "engine/render/vulkan/pass_particles.hpp"

#include <cstring>

#include <glm/geometric.hpp>

#include "engine/render/vulkan/effect_shader_code.hpp"

namespace engine::render::vk {
namespace {

// Storage buffer element of 32 bytes: xyz is the position, w the size.
struct GpuQuad {
  glm::vec4 position_size;
  glm::vec4 color;
};

struct ParticleConstants {
  glm::mat4 clip_from_world;
  glm::vec4 camera_right;
  glm::vec4 camera_up;
};

}  // namespace

ParticlePass::ParticlePass(const Context& context, Pipelines& pipelines, GpuAssets& assets)
    : context_(context), assets_(assets) {
  std::array<VkDescriptorSetLayout, 2> sets{pipelines.texture_set_layout,
                                            pipelines.quads_set_layout};
  layout_ =
      create_layout(context.device, sets, sizeof(ParticleConstants), VK_SHADER_STAGE_VERTEX_BIT);
  PipelineDesc desc{shader_code::particle_vert, shader_code::particle_frag, layout_, kHdrFormat,
                    kDepthFormat};
  desc.blend = true;
  pipeline_ = create_pipeline(context.device, desc);
  // One quad set per frame slot, so updating it does not touch the other frame's.
  for (Slot& slot : slots_) slot.set = assets.allocate_set(pipelines.quads_set_layout);
}

ParticlePass::~ParticlePass() {
  for (Slot& slot : slots_) destroy_buffer(context_, slot.quads);
  vkDestroyPipeline(context_.device, pipeline_, nullptr);
  vkDestroyPipelineLayout(context_.device, layout_, nullptr);
}

void ParticlePass::prepare(const RenderFrame& frame, const RenderAssets& assets, std::size_t slot) {
  Slot& s = slots_[slot];
  // Cleared before the early return, so a frame without particles draws none of the previous ones.
  s.ranges.clear();
  std::size_t total = 0;
  for (const ParticleBatch& batch : frame.particles) total += batch.quads.size();
  if (total == 0) return;
  // The set refers to a particular buffer, so it is written again whenever ensure_buffer reports a
  // change.
  if (ensure_buffer(context_, s.quads, total * sizeof(GpuQuad),
                    VK_BUFFER_USAGE_STORAGE_BUFFER_BIT)) {
    VkDescriptorBufferInfo info{s.quads.buffer, 0, VK_WHOLE_SIZE};
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = s.set;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    write.pBufferInfo = &info;
    vkUpdateDescriptorSets(context_.device, 1, &write, 0, nullptr);
  }
  auto* out = static_cast<GpuQuad*>(s.quads.mapped);
  // Runs on across batches and becomes each range's first instance. Batches of 3, 0 and 2 quads
  // give the ranges (0, 3) and (3, 2); the empty one gets none.
  std::uint32_t next = 0;
  for (const ParticleBatch& batch : frame.particles) {
    if (batch.quads.empty()) continue;
    GpuTexture* texture =
        batch.texture && assets.images ? assets_.texture(*batch.texture, *assets.images) : nullptr;
    // A batch whose texture is missing uses the white texture's set, so set 0 is filled for every
    // draw.
    s.ranges.push_back({texture ? texture->set : assets_.white().set, batch.layers, next,
                        static_cast<std::uint32_t>(batch.quads.size())});
    for (const ParticleQuad& quad : batch.quads)
      out[next++] = {glm::vec4(quad.position, quad.size), quad.color};
  }
}

void ParticlePass::record(VkCommandBuffer cmd, std::size_t slot, const CameraView& camera,
                          const glm::mat4& clip_from_world) const {
  const Slot& s = slots_[slot];
  bool bound = false;
  for (const Range& range : s.ranges) {
    if (!range.layers.intersects(camera.layers)) continue;
    if (!bound) {
      vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_);
      vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout_, 1, 1, &s.set, 0,
                              nullptr);
      // The first two columns are the camera's right and up axes in world space. Normalizing
      // removes any scale in the camera's transform, which would otherwise resize the quads.
      ParticleConstants constants{
          clip_from_world, glm::vec4(glm::normalize(glm::vec3(camera.world_from_view[0])), 0),
          glm::vec4(glm::normalize(glm::vec3(camera.world_from_view[1])), 0)};
      vkCmdPushConstants(cmd, layout_, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(constants),
                         &constants);
      bound = true;
    }
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout_, 0, 1, &range.texture, 0,
                            nullptr);
    // Six vertices make the two triangles of a quad, one instance per particle. The first instance
    // offsets the index into the buffer, so range (3, 2) reads quads 3 and 4.
    vkCmdDraw(cmd, 6, range.count, 0, range.first);
  }
}

}  // namespace engine::render::vk
