#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/projection.hpp"
#include "engine/render/vulkan/draw_batches.hpp"

namespace {

using namespace engine::render;
using engine::render::vk::DrawBatch;
using engine::render::vk::DrawItem;

// A camera at the origin looking down -Z; items stand at the given distances in front of it.
TEST(DrawBatches, CameraSeesItsItemsNearestFirstAndBlendedFarthestFirst) {
  vk::GpuMesh box, ball;
  StandardMaterial stone_material, glass_material;
  glass_material.alpha_mode = AlphaMode::blend();
  auto item = [&](const vk::GpuMesh& mesh, const StandardMaterial& material, float distance,
                  RenderLayers layers = {}) {
    // The batch key stands for the material's and the mesh's asset indices.
    std::uint64_t key = std::uint64_t{&material == &glass_material} << 32 | (&mesh == &ball);
    return DrawItem{&mesh,
                    &material,
                    VK_NULL_HANDLE,
                    0,
                    layers,
                    {glm::vec3(0.0f, 0.0f, -distance), 0.5f},
                    material.alpha_mode.kind == AlphaModeKind::Blend ? 2u : 0u,
                    key};
  };
  std::vector<DrawItem> items = {
      item(box, stone_material, 30.0f),
      item(ball, stone_material, 5.0f),
      item(box, stone_material, 10.0f),
      item(box, stone_material, -3.0f),                         // behind the camera
      item(box, stone_material, 2000.0f),                       // past the far plane
      item(box, stone_material, 4.0f, RenderLayers::layer(3)),  // another layer
      item(ball, glass_material, 8.0f),
      item(ball, glass_material, 20.0f),
      item(box, glass_material, 12.0f)};
  for (std::uint32_t i = 0; i < items.size(); ++i) items[i].instance = i;
  std::stable_sort(items.begin(), items.end(),
                   [](const DrawItem& a, const DrawItem& b) { return a.batch_key < b.batch_key; });
  glm::mat4 clip = clip_from_view(PerspectiveProjection{}, 1.0f, 64.0f);
  std::vector<std::uint32_t> instances;
  vk::ViewBatches batches;
  vk::batch_view(items, Frustum::from_clip(clip), glm::mat4(1.0f), RenderLayers{}, instances,
                 batches);
  auto shown = [&](const std::vector<DrawBatch>& list) {
    std::vector<std::vector<std::uint32_t>> result;
    for (const DrawBatch& batch : list)
      result.emplace_back(instances.begin() + batch.first,
                          instances.begin() + batch.first + batch.count);
    return result;
  };
  // Ball alone (5 m), then both boxes in one draw, nearest first.
  EXPECT_EQ(shown(batches.opaque), (std::vector<std::vector<std::uint32_t>>{{1}, {2, 0}}));
  EXPECT_EQ(shown(batches.transparent), (std::vector<std::vector<std::uint32_t>>{{7}, {8}, {6}}));
}

}  // namespace
