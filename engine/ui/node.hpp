#pragma once
// `Node`: the layout style of a UI node, a subset of CSS flexbox with border-box sizing.

#include "engine/ui/val.hpp"

namespace engine::ui {

enum class Display : unsigned char { Flex, None };
enum class PositionType : unsigned char { Relative, Absolute };
enum class FlexDirection : unsigned char { Row, Column };
// Wrap breaks items into further lines where the main axis runs out; the lines are packed at
// the cross-axis start (CSS `align-content: flex-start`).
enum class FlexWrap : unsigned char { NoWrap, Wrap };
enum class JustifyContent : unsigned char { Start, Center, End, SpaceBetween, SpaceAround };
enum class AlignItems : unsigned char { Stretch, Start, Center, End };
enum class AlignSelf : unsigned char { Auto, Stretch, Start, Center, End };
// Clip cuts children at the padding box; Scroll clips and lets the wheel move the content.
enum class OverflowAxis : unsigned char { Visible, Clip, Scroll };

struct Overflow {
  OverflowAxis x = OverflowAxis::Visible;
  OverflowAxis y = OverflowAxis::Visible;

  static constexpr Overflow clip() { return {OverflowAxis::Clip, OverflowAxis::Clip}; }
  static constexpr Overflow clip_y() { return {OverflowAxis::Visible, OverflowAxis::Clip}; }
  static constexpr Overflow scroll_y() { return {OverflowAxis::Visible, OverflowAxis::Scroll}; }
  bool operator==(const Overflow&) const = default;
};

struct Node {
  Display display = Display::Flex;
  PositionType position_type = PositionType::Relative;
  FlexDirection flex_direction = FlexDirection::Row;
  FlexWrap flex_wrap = FlexWrap::NoWrap;
  JustifyContent justify_content = JustifyContent::Start;
  AlignItems align_items = AlignItems::Stretch;
  AlignSelf align_self = AlignSelf::Auto;
  // Space between columns (row direction) and between rows (column direction), in px.
  float column_gap = 0.0f;
  float row_gap = 0.0f;
  UiRect margin;
  UiRect padding;
  UiRect border;
  // Sizes include padding and border (border-box). Percent refers to the parent's content box.
  Val width, height;
  Val min_width, min_height;
  Val max_width, max_height;
  float flex_grow = 0.0f;
  float flex_shrink = 1.0f;
  Val flex_basis;
  // Offsets: for relative nodes they shift the laid-out box; for absolute nodes and roots they
  // place it in the parent's padding box or the viewport (auto on both sides: placed by the
  // parent's justify and align; a root at the start).
  Val left, right, top, bottom;
  Overflow overflow;

  bool operator==(const Node&) const = default;
};

}  // namespace engine::ui
