/*
 * Draws a skybox as one full-screen triangle whose fragment stage receives a matrix from clip
 * space to sky directions. `prepare` works out a descriptor set, matrix and brightness for each
 * view before recording, and `record` looks them up by the same view index. A view without a
 * usable sky keeps an empty entry, which `record` skips.
 */
#include "engine/render/vulkan/pass_sky.hpp"

#include <array>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include "engine/render/projection.hpp"
#include "engine/render/vulkan/shader_code.hpp"

namespace engine::render::vk {
namespace {

struct SkyConstants {
  glm::mat4 sky_from_clip;
  glm::vec4 scale;
};

}  // namespace

SkyPass::SkyPass(const Context& context, Pipelines& pipelines) : context_(context) {
  std::array<VkDescriptorSetLayout, 1> sets{pipelines.texture_set_layout};
  layout_ = create_layout(context.device, sets, sizeof(SkyConstants), VK_SHADER_STAGE_FRAGMENT_BIT);
  PipelineDesc desc{shader_code::sky_vert, shader_code::sky_frag, layout_, kHdrFormat,
                    kDepthFormat};
  pipeline_ = create_pipeline(context.device, desc);
}

SkyPass::~SkyPass() {
  vkDestroyPipeline(context_.device, pipeline_, nullptr);
  vkDestroyPipelineLayout(context_.device, layout_, nullptr);
}

void SkyPass::prepare(const std::vector<const CameraView*>& cameras,
                      const std::vector<glm::mat4>& clip_from_world, const RenderAssets& assets,
                      GpuAssets& gpu_assets) {
  // Dropping the previous entries first means that the early return and each `continue` leave a
  // view without a sky rather than with an old descriptor set.
  draws_.assign(cameras.size(), std::nullopt);
  if (!assets.images) return;
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    const std::optional<Skybox>& sky = cameras[i]->skybox;
    if (!sky) continue;
    GpuTexture* cube = gpu_assets.texture(sky->image, *assets.images, ImageDimension::Cube);
    if (!cube) continue;
    // Without the camera's position the far plane's points are directions from it.
    glm::vec3 position(cameras[i]->world_from_view[3]);
    // The inverse is world_from_clip with the camera's position taken off: for a camera at (5, 0,
    // 0), the clip point of world (5, 0, -10) comes out as (0, 0, -10) after the division by w.
    glm::mat4 world_from_clip =
        glm::inverse(clip_from_world[i] * glm::translate(glm::mat4(1.0f), position));
    // The conjugate equals the inverse rotation only while the quaternion has unit length.
    glm::mat4 sky_from_world = glm::mat4_cast(glm::conjugate(sky->rotation));
    draws_[i] = SkyDraw{cube->set, sky_from_world * world_from_clip,
                        sky->brightness * exposure_from_ev100(cameras[i]->camera.exposure_ev100)};
  }
}

void SkyPass::record(VkCommandBuffer cmd, std::size_t view) const {
  if (view >= draws_.size() || !draws_[view]) return;
  const SkyDraw& draw = *draws_[view];
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_);
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout_, 0, 1, &draw.cube, 0,
                          nullptr);
  SkyConstants constants{draw.sky_from_clip, glm::vec4(draw.scale, 0.0f, 0.0f, 0.0f)};
  vkCmdPushConstants(cmd, layout_, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(constants), &constants);
  vkCmdDraw(cmd, 3, 1, 0, 0);
}

}  // namespace engine::render::vk
