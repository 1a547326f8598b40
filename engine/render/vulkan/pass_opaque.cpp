#include "engine/render/vulkan/pass_opaque.hpp"

namespace engine::render::vk {

void record_opaque_pass(const MeshPassView& view, const std::vector<const PreparedDraw*>& draws) {
  if (draws.empty()) return;
  vkCmdBindPipeline(view.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, view.pipelines.mesh_opaque);
  vkCmdBindDescriptorSets(view.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, view.pipelines.mesh_layout, 0,
                          1, &view.scene_set, 0, nullptr);
  record_mesh_draws(view, draws);
}

}  // namespace engine::render::vk
