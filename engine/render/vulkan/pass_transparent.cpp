#include "engine/render/vulkan/pass_transparent.hpp"

#include <algorithm>

namespace engine::render::vk {

void record_transparent_pass(const MeshPassView& view, std::vector<const PreparedDraw*> draws) {
  if (draws.empty()) return;
  // Farther surfaces first, so nearer ones cover them.
  std::sort(draws.begin(), draws.end(), [&](const PreparedDraw* a, const PreparedDraw* b) {
    return (view.view_from_world * glm::vec4(a->position, 1.0f)).z <
           (view.view_from_world * glm::vec4(b->position, 1.0f)).z;
  });
  vkCmdBindPipeline(view.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, view.pipelines.mesh_blend);
  vkCmdBindDescriptorSets(view.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, view.pipelines.mesh_layout, 0,
                          1, &view.scene_set, 0, nullptr);
  record_mesh_draws(view, draws);
}

}  // namespace engine::render::vk
