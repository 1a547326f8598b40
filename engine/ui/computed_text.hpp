#pragma once
// What the text system keeps per `Text`: the shaped glyphs, and the glyph quads built from them
// for the current scale factor and atlas (rebuilt when either changes).

#include <cstdint>
#include <vector>

#include "engine/render/draw2d.hpp"
#include "engine/ui/text_shaping.hpp"

namespace engine::ui {

struct ComputedText {
  ShapedText shaped;

  // Quads relative to the text block's top-left, in physical pixels.
  std::vector<render::GlyphQuad> quads;
  float quads_scale = 0.0f;
  static constexpr std::uint64_t kNoQuads = UINT64_MAX;  // as a generation: none built yet
  std::uint64_t quads_atlas_generation = kNoQuads;
  std::uint32_t quads_atlas_height = 0;  // uv are relative to the atlas size
};

}  // namespace engine::ui
