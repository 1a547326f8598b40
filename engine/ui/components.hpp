#pragma once
// Components that give a UI node its content and look. A UI node is any entity with `Node`
// (engine/ui/node.hpp); parents and children are the ECS hierarchy, children draw in order
// over their parent. Visibility is the renderer's `engine::render::Visibility`: a hidden node
// keeps its place in the layout.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/draw2d.hpp"
#include "engine/render/image.hpp"
#include "engine/ui/color.hpp"
#include "engine/ui/text_shaping.hpp"

namespace engine::ui {

// A text leaf: sized by its content, drawn in `TextColor`.
struct Text {
  std::string value;
  FontHandle font;  // invalid: the default font
  float font_size = 20.0f;
  float line_height = 1.2f;
  Justify justify = Justify::Left;
  float wrap_width = 0.0f;  // lines wrap to stay within it; 0: they break at "\n" only
  bool operator==(const Text&) const = default;
};

struct TextColor {
  Color color = Color::white();
  bool operator==(const TextColor&) const = default;
};

struct BackgroundColor {
  Color color = Color::transparent();
  bool operator==(const BackgroundColor&) const = default;
};

// Colour of each side of the border (its widths are the node's `border`).
struct BorderColor {
  Color left, top, right, bottom;
  static BorderColor all(Color c) { return {c, c, c, c}; }
  bool operator==(const BorderColor&) const = default;
};

// Corner radii in logical pixels.
struct BorderRadius {
  float top_left = 0, top_right = 0, bottom_right = 0, bottom_left = 0;
  static BorderRadius all(float r) { return {r, r, r, r}; }
  bool operator==(const BorderRadius&) const = default;
};

// An image (loaded or a render target) stretched over the content box and tinted. Without a
// size of its own the node takes the image's size, keeping its aspect ratio.
struct UiImage {
  render::ImageHandle image;
  Color tint = Color::white();
  bool operator==(const UiImage&) const = default;
};

// A quad over the node drawn by a registered fragment shader (uv 0..1 over the border box).
struct UiMaterial {
  render::UiShaderId shader;
  std::vector<std::uint8_t> uniforms;
  std::vector<render::ImageHandle> images;
  bool operator==(const UiMaterial&) const = default;
};

// Order among siblings: higher draws later (on top); equal values keep tree order.
struct ZIndex {
  int value = 0;
};

// Lifts the node and its subtree out of its parent's stacking, to be ordered with the roots.
struct GlobalZIndex {
  int value = 0;
};

// Scroll offset of a node whose overflow is Scroll, in logical pixels (content moves up/left).
struct ScrollPosition {
  float x = 0, y = 0;
  bool operator==(const ScrollPosition&) const = default;
};

}  // namespace engine::ui
