/*
 * Hands the view's opaque batches to the shared mesh recorder unchanged.
 */
#include "engine/render/vulkan/pass_opaque.hpp"

namespace engine::render::vk {

void record_opaque_pass(const MeshPassView& view, const ViewBatches& batches) {
  record_mesh_batches(view, batches.opaque);
}

}  // namespace engine::render::vk
