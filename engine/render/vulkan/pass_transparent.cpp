/*
 * Forwards a view's blended batches, in the order they are stored, to the mesh batch recorder.
 */
#include "engine/render/vulkan/pass_transparent.hpp"

namespace engine::render::vk {

void record_transparent_pass(const MeshPassView& view, const ViewBatches& batches) {
  record_mesh_batches(view, batches.transparent);
}

}  // namespace engine::render::vk
