#include "engine/render/vulkan/draw_batches.hpp"

#include <algorithm>
#include <bit>

namespace engine::render::vk {
namespace {

/// An item to draw with its sort order: its batch, then its depth.
struct Entry {
  std::uint64_t batch_key;
  std::uint32_t depth;  ///< ordered like the float it stands for
  const DrawItem* item;
  bool operator<(const Entry& other) const {
    return batch_key != other.batch_key ? batch_key < other.batch_key : depth < other.depth;
  }
};

/// A float's bits, flipped so unsigned order matches the floats' order.
std::uint32_t ordered_bits(float value) {
  auto bits = std::bit_cast<std::uint32_t>(value);
  return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

/// Appends runs of one batch key in `entries` (in their order) as batches.
void append_batches(const std::vector<Entry>& entries, std::vector<std::uint32_t>& draw_instances,
                    std::vector<DrawBatch>& out) {
  for (std::size_t i = 0; i < entries.size();) {
    DrawBatch batch{entries[i].item, static_cast<std::uint32_t>(draw_instances.size()), 0};
    for (; i < entries.size() && entries[i].batch_key == batch.item->batch_key; ++i) {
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
    if (item.alpha_mode == 2) {
      // Farthest first, and never merged across a nearer item: the depth leads.
      blended.push_back({~std::uint64_t{ordered_bits(depth)}, 0, &item});
    } else {
      opaque.push_back({item.batch_key, ordered_bits(depth), &item});
    }
  }
  // Opaque: grouped by mesh and material (as they come), nearest first within a group; groups by
  // their nearest, which is each batch's first item.
  for (auto group = opaque.begin(); group != opaque.end();) {
    auto end = std::find_if(group, opaque.end(),
                            [&](const Entry& e) { return e.batch_key != group->batch_key; });
    std::sort(group, end);
    group = end;
  }
  std::size_t first_batch = out.opaque.size();
  append_batches(opaque, draw_instances, out.opaque);
  auto depth_of = [&](const DrawBatch& batch) {
    return -glm::dot(z_row, glm::vec4(batch.item->bounds.centre, 1.0f));
  };
  std::stable_sort(
      out.opaque.begin() + static_cast<std::ptrdiff_t>(first_batch), out.opaque.end(),
      [&](const DrawBatch& a, const DrawBatch& b) { return depth_of(a) < depth_of(b); });
  std::stable_sort(blended.begin(), blended.end());
  // Neighbours of one mesh and material merge; the key was the depth, so compare items.
  for (std::size_t i = 0; i < blended.size();) {
    DrawBatch batch{blended[i].item, static_cast<std::uint32_t>(draw_instances.size()), 0};
    for (; i < blended.size() && blended[i].item->batch_key == batch.item->batch_key; ++i) {
      draw_instances.push_back(blended[i].item->instance);
      ++batch.count;
    }
    out.transparent.push_back(batch);
  }
}

void batch_shadow_casters(std::span<const DrawItem> items, const Frustum& frustum,
                          RenderLayers layers, std::vector<std::uint32_t>& draw_instances,
                          std::vector<DrawBatch>& out) {
  thread_local std::vector<Entry> casters;
  casters.clear();
  for (const DrawItem& item : items) {
    if (item.alpha_mode == 2 || !item.layers.intersects(layers) || !frustum.intersects(item.bounds))
      continue;
    casters.push_back({item.batch_key, 0, &item});
  }
  append_batches(casters, draw_instances, out);
}

}  // namespace engine::render::vk
