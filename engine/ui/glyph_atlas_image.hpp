#pragma once
// Resource: the UI's glyph atlas and the renderer image it is uploaded to.

#include "engine/render/image.hpp"
#include "engine/ui/glyph_atlas.hpp"

namespace engine::ui {

struct UiGlyphAtlas {
  GlyphAtlas atlas;
  render::ImageHandle image;        // added to the image assets on first use
  std::uint64_t uploaded_version = 0;
};

}  // namespace engine::ui
