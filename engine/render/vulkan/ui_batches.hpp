#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/render/draw2d.hpp"

namespace engine::render::vk {

/// One UI quad as the shaders read it (ui.glsl `Quad`).
struct GpuQuad {
  float rect[4];
  float uv[4];
  float color[4];
  float radii[4];
  float border[4];
  float border_colors[4][4];
  std::uint32_t kind[4];
};

/// Consecutive quads drawn with one image under one clip.
struct QuadBatch {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::optional<AssetId<Image>> image;  ///< nothing: the white image
  Rect2d clip;
  const MaterialQuad* material = nullptr;  ///< a custom-shader quad, alone in its batch
};

struct QuadList {
  std::vector<GpuQuad> quads;
  std::vector<QuadBatch> batches;
};

/// Turns draw commands into quads and batches for a target of `size` pixels. `is_single_channel`
/// tells glyph atlases that store coverage in one channel. Empty or fully clipped quads are
/// dropped.
QuadList build_quads(const Draw2dList& list, glm::vec2 size,
                     const std::function<bool(AssetId<Image>)>& is_single_channel);

/// Corner radii scaled down together so adjacent ones never add up to more than their side, as CSS.
CornerRadii fit_radii(CornerRadii radii, glm::vec2 size);

}  // namespace engine::render::vk
