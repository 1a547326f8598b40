#include "engine/render/vulkan/draw_batches.hpp"

#include <algorithm>
#include <tuple>

namespace engine::render::vk {
namespace {

struct Entry {
  float depth;
  const DrawItem* item;
};

auto batch_key(const DrawItem* item) {
  return std::tie(item->alpha_mode, item->mesh, item->material, item->material_set);
}

bool same_batch(const DrawItem* a, const DrawItem* b) {
  return batch_key(a) == batch_key(b);
}

/// Appends runs of equal mesh and material in `entries` (in their order) as batches.
void append_batches(const std::vector<Entry>& entries, std::vector<std::uint32_t>& draw_instances,
                    std::vector<DrawBatch>& out) {
  for (std::size_t i = 0; i < entries.size();) {
    DrawBatch batch{entries[i].item, static_cast<std::uint32_t>(draw_instances.size()), 0};
    for (; i < entries.size() && same_batch(entries[i].item, batch.item); ++i) {
      draw_instances.push_back(entries[i].item->instance);
      ++batch.count;
    }
    out.push_back(batch);
  }
}

}  // namespace

void batch_view(std::span<const DrawItem> items, const Frustum& frustum,
                const glm::mat4& view_from_world, RenderLayers layers,
                std::vector<std::uint32_t>& draw_instances, ViewBatches& out) {
  thread_local std::vector<Entry> opaque, blended;
  opaque.clear();
  blended.clear();
  glm::vec4 z_row(view_from_world[0][2], view_from_world[1][2], view_from_world[2][2],
                  view_from_world[3][2]);
  for (const DrawItem& item : items) {
    if (!item.layers.intersects(layers) || !frustum.intersects(item.bounds)) continue;
    float depth = -glm::dot(z_row, glm::vec4(item.bounds.centre, 1.0f));
    (item.alpha_mode == 2 ? blended : opaque).push_back({depth, &item});
  }
  // Opaque: grouped by mesh and material, nearest first within a group; groups by their nearest.
  std::sort(opaque.begin(), opaque.end(), [](const Entry& a, const Entry& b) {
    if (!same_batch(a.item, b.item)) return batch_key(a.item) < batch_key(b.item);
    return a.depth < b.depth;
  });
  std::size_t first_batch = out.opaque.size();
  append_batches(opaque, draw_instances, out.opaque);
  // A batch's first item is its nearest.
  auto depth_of = [&](const DrawBatch& batch) {
    return -glm::dot(z_row, glm::vec4(batch.item->bounds.centre, 1.0f));
  };
  std::stable_sort(
      out.opaque.begin() + static_cast<std::ptrdiff_t>(first_batch), out.opaque.end(),
      [&](const DrawBatch& a, const DrawBatch& b) { return depth_of(a) < depth_of(b); });
  std::stable_sort(blended.begin(), blended.end(),
                   [](const Entry& a, const Entry& b) { return a.depth > b.depth; });
  append_batches(blended, draw_instances, out.transparent);
}

void batch_shadow_casters(std::span<const DrawItem> items, const Frustum& frustum,
                          RenderLayers layers, std::vector<std::uint32_t>& draw_instances,
                          std::vector<DrawBatch>& out) {
  thread_local std::vector<Entry> casters;
  casters.clear();
  for (const DrawItem& item : items) {
    if (item.alpha_mode == 2 || !item.layers.intersects(layers) || !frustum.intersects(item.bounds))
      continue;
    casters.push_back({0.0f, &item});
  }
  std::sort(casters.begin(), casters.end(),
            [](const Entry& a, const Entry& b) { return batch_key(a.item) < batch_key(b.item); });
  append_batches(casters, draw_instances, out);
}

}  // namespace engine::render::vk
