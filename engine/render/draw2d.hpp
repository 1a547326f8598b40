#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/render/image.hpp"

// The 2D primitives the renderer draws after the 3D pass, on top of the window's image. The UI
// toolkit (or any other 2D producer) fills a `Draw2dList`; the renderer reads it every frame as it
// stands, so a producer rewrites it only when its content changes.
//
// Conventions for every command:
// - positions and sizes are physical pixels of the window (or of the headless target), origin at
// the
//   top-left corner, x to the right, y downwards;
// - colours are linear RGBA with straight (not premultiplied) alpha; blending is "over";
// - commands draw in list order, later ones on top.

namespace engine::render {

/// An axis-aligned rectangle from `min` (top-left) to `max` (bottom-right).
struct Rect2d {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};

  glm::vec2 size() const { return max - min; }
  bool empty() const { return max.x <= min.x || max.y <= min.y; }
};

/// Per-side values, in CSS order of sides: left, top, right, bottom.
template <class T>
struct Sides {
  T left{};
  T top{};
  T right{};
  T bottom{};
};

/// Per-corner radii in pixels: top-left, top-right, bottom-right, bottom-left. Radii larger than
/// half the shorter side are scaled down together, as CSS does.
struct CornerRadii {
  float top_left = 0.0f;
  float top_right = 0.0f;
  float bottom_right = 0.0f;
  float bottom_left = 0.0f;
};

/// A filled rectangle with rounded corners and a border inside its outer edge. The fill covers the
/// area inside the border; a side with zero width draws no border.
struct RoundedRect {
  Rect2d rect;
  glm::vec4 color{0.0f};
  CornerRadii radii;
  Sides<float> border_widths;
  Sides<glm::vec4> border_colors;
};

/// An image (a loaded texture or a render target) stretched over `rect`, multiplied by `tint`.
/// `uv` selects the part of the image shown (0..1, v downwards).
struct ImageQuad {
  Rect2d rect;
  AssetId<Image> image;
  glm::vec4 tint{1.0f};
  Rect2d uv{{0.0f, 0.0f}, {1.0f, 1.0f}};
  CornerRadii radii;
};

/// One glyph: coverage read from the red channel of an `R8Unorm` atlas (or the alpha channel of an
/// RGBA atlas, for colour glyphs multiplied by `color`) at `uv`, drawn over `rect`.
struct GlyphQuad {
  Rect2d rect;
  AssetId<Image> atlas;
  Rect2d uv;
  glm::vec4 color{1.0f};
};

/// Restricts later commands to `rect` intersected with the clip already in force.
struct PushClip {
  Rect2d rect;
};

/// Restores the clip in force before the matching `PushClip`; an unmatched pop is ignored.
struct PopClip {};

/// Identifies a fragment shader registered with the renderer for UI material quads.
struct UiShaderId {
  std::uint32_t value = 0;
  friend bool operator==(const UiShaderId&, const UiShaderId&) = default;
};

/// A quad drawn by a custom fragment shader. The shader sees the quad's uv (0..1 over `rect`, v
/// downwards) at input location 0 and `uniforms` as its uniform block (set 1, binding 0, std140,
/// at most 256 bytes); `images` are bound at set 1, bindings 1.. as combined image samplers.
struct MaterialQuad {
  Rect2d rect;
  UiShaderId shader;
  std::vector<std::uint8_t> uniforms;
  std::vector<AssetId<Image>> images;
  CornerRadii
      radii;  ///< applied by shaders that use `ui_material_coverage` (shaders/ui_material.glsl)
};

using Draw2dCommand =
    std::variant<RoundedRect, ImageQuad, GlyphQuad, PushClip, PopClip, MaterialQuad>;

/// Resource: the 2D commands drawn over the window each frame, after the 3D cameras.
struct Draw2dList {
  std::vector<Draw2dCommand> commands;

  void clear() { commands.clear(); }
  template <class Command>
  void push(Command command) {
    commands.emplace_back(std::move(command));
  }
};

}  // namespace engine::render
