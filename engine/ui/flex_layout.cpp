// The flexbox algorithm of LayoutTree: border-box sizes, following the CSS Flexible Box Layout
// steps (base sizes, lines, flexible lengths with min/max freezing, automatic minimum sizes,
// stretch, auto margins, justify and align, absolute children and roots).

#include "engine/ui/layout_tree.hpp"

#include <algorithm>
#include <cmath>

namespace engine::ui {
namespace {

// Callers pass a width as `base` for all four sides, top and bottom included, as CSS does for
// percent margins and padding. Sides that do not resolve, such as auto margins, count as 0.
Edges resolve_edges(const UiRect& rect, std::optional<float> base) {
  return {rect.left.resolve(base).value_or(0.0f), rect.right.resolve(base).value_or(0.0f),
          rect.top.resolve(base).value_or(0.0f), rect.bottom.resolve(base).value_or(0.0f)};
}

// The order decides conflicts: min beats max, and floor beats both. With value 50, max 30, min 40
// and floor 45 the steps give 30, 40, then 45.
float clamp_size(float value, std::optional<float> min, std::optional<float> max, float floor) {
  if (max) value = std::min(value, *max);
  if (min) value = std::max(value, *min);
  return std::max(value, floor);
}

AlignItems effective_align(const Node& parent, const Node& child) {
  switch (child.align_self) {
    case AlignSelf::Auto:
      return parent.align_items;
    case AlignSelf::Stretch:
      return AlignItems::Stretch;
    case AlignSelf::Start:
      return AlignItems::Start;
    case AlignSelf::Center:
      return AlignItems::Center;
    case AlignSelf::End:
      return AlignItems::End;
  }
  return parent.align_items;
}

// Offset of a box of `used` length inside `space` for justify-content or align alone.
float justify_offset(JustifyContent justify, float free) {
  // `free` may be negative when the box is larger than the space: at -20, Center gives -10 and the
  // box sticks out equally on both sides, while End gives -20.
  switch (justify) {
    case JustifyContent::Start:
    case JustifyContent::SpaceBetween:
      return 0.0f;
    case JustifyContent::Center:
      return free / 2.0f;
    // Distributed alignment that does not fit falls back to the start ("safe").
    case JustifyContent::SpaceAround:
      // One box with SpaceAround has half the free space on each side, so 30 free gives an offset
      // of 15.
      return std::max(0.0f, free) / 2.0f;
    case JustifyContent::End:
      return free;
  }
  return 0.0f;
}

float align_offset(AlignItems align, float free) {
  // Stretch shares the start offset because the stretched size has been applied before this is
  // called; an item held back by its max then sits at the start.
  switch (align) {
    case AlignItems::Stretch:
    case AlignItems::Start:
      return 0.0f;
    case AlignItems::Center:
      return free / 2.0f;
    case AlignItems::End:
      return free;
  }
  return 0.0f;
}

}  // namespace

// Working state of one in-flow child during a single compute_flex run. Sizes are border-box
// lengths along the parent's main or cross axis, with margins kept apart, so the same steps serve
// rows and columns.
struct LayoutTree::Item {
  LayoutId id = kNoLayoutId;
  const Node* style = nullptr;
  Edges margin;
  bool auto_main_start = false, auto_main_end = false;
  bool auto_cross_start = false, auto_cross_end = false;
  // An empty value means auto, or a percentage of a size that is not known. The two sizes are
  // stored already clamped to their limits.
  std::optional<float> size_main, size_cross, min_main, max_main, min_cross, max_cross;
  // Padding plus border per axis, the floor below which no size of the item may go.
  float pb_main = 0, pb_cross = 0;
  // Sums of both margins on the axis, with auto margins counted as 0 until free space is shared
  // out.
  float margin_main = 0, margin_cross = 0;
  AlignItems align = AlignItems::Stretch;
  bool cross_auto = false;  // the cross size is auto (not merely unresolvable)
  bool base_from_basis = false;
  // These are filled in order: `base` before flexing, `hyp` as the base within its limits,
  // `target` after growing or shrinking, `cross` once the target is known. `violation` is what
  // clamping added to the target in the current round.
  float base = 0, hyp = 0, target = 0, cross = 0, violation = 0;
  // Caches automatic_min_main, since resolving flexible lengths may ask for it in several rounds.
  std::optional<float> auto_min;
  bool frozen = false;
  float main_pos = 0, cross_pos = 0;
};

// Scratch lists for one nesting depth, reused by later runs at that depth so their capacity is
// kept.
struct LayoutTree::FlexLists {
  struct Line {
    // Half-open range of indices into `items`.
    std::size_t begin = 0, end = 0;
    float cross = 0, cross_pos = 0;
  };
  std::vector<Item> items;
  std::vector<Line> lines;
};

// Defined after FlexLists because delete needs the complete type to run the destructors of its
// vectors.
void LayoutTree::FlexListsDeleter::operator()(FlexLists* lists) const {
  delete lists;
}

namespace {

// Holds one level of nesting for as long as it lives.
class NestingLevel {
 public:
  explicit NestingLevel(std::size_t& depth) : depth_(depth) { ++depth_; }
  ~NestingLevel() { --depth_; }
  // A copy would lower the depth a second time on destruction.
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;

 private:
  std::size_t& depth_;
};

// The border-box size and limits of the node being laid out; an empty width or height is left to
// the content.
struct Own {
  std::optional<float> width, height, min_width, min_height, max_width, max_height;
  Edges padding, border;
};

}  // namespace

// Sizes a node from its measured content. Each axis takes the size dictated by the parent, else
// the style's own size, else content plus padding and border, and the result is clamped in each of
// these cases.
Size LayoutTree::compute_leaf(LayoutId id, const Request& request, Mode mode) {
  Data& node = nodes_[id];
  const Node& s = node.style;
  const Edges pad = resolve_edges(s.padding, request.parent.width);
  const Edges bor = resolve_edges(s.border, request.parent.width);
  const float pb_w = pad.horizontal() + bor.horizontal();
  const float pb_h = pad.vertical() + bor.vertical();
  // Measuring passes leave the stored layout alone, as they may run with trial sizes.
  if (mode == Mode::PerformLayout) {
    node.layout.padding = pad;
    node.layout.border = bor;
  }
  std::optional<float> min_w, min_h, max_w, max_h, w = request.known.width,
                                                   h = request.known.height;
  // When the parent asks for the content's size, the node's own size and limits must not hide it,
  // so only the sizes given in `known` count.
  if (!request.content_sizing) {
    min_w = s.min_width.resolve(request.parent.width);
    max_w = s.max_width.resolve(request.parent.width);
    min_h = s.min_height.resolve(request.parent.height);
    max_h = s.max_height.resolve(request.parent.height);
    if (!w) w = s.width.resolve(request.parent.width);
    if (!h) h = s.height.resolve(request.parent.height);
  }
  if (w) w = clamp_size(*w, min_w, max_w, pb_w);
  if (h) h = clamp_size(*h, min_h, max_h, pb_h);
  const ContentSize content = node.content.value_or(ContentSize{});
  float content_w = content.width, content_h = content.height;
  // With one axis fixed, the other follows the ratio of the content box, not of the border box. A
  // 200 by 50 image in a node 120 wide with 20 of horizontal padding gets 100 of content width,
  // hence a content height of 25.
  if (content.keep_aspect && content.width > 0 && content.height > 0) {
    if (w && !h) content_h = std::max(0.0f, *w - pb_w) * content.height / content.width;
    if (h && !w) content_w = std::max(0.0f, *h - pb_h) * content.width / content.height;
  }
  return {w ? *w : clamp_size(content_w + pb_w, min_w, max_w, pb_w),
          h ? *h : clamp_size(content_h + pb_h, min_h, max_h, pb_h)};
}

// Content-based minimum of an item: its min-content size, capped by its max and its own size, but
// at least its padding and border. Content of 120 in an item with a size of 80 gives 80, so a
// fixed size can still be reached.
float LayoutTree::automatic_min_main(const Item& item, bool row, OptSize inner,
                                     AvailSize inner_avail) {
  Request request;
  request.content_sizing = true;
  request.parent = inner;
  Avail cross_avail = row ? inner_avail.height : inner_avail.width;
  // The cross space on offer is for the outer box, so the item's margins come off first.
  // Min-content and max-content requests carry no length to reduce.
  if (cross_avail.kind == AvailKind::Definite)
    cross_avail.value = std::max(0.0f, cross_avail.value - item.margin_cross);
  const Avail main_avail{AvailKind::MinContent, 0.0f};
  if (row) {
    // A definite cross size is passed on because it can change the main size, for example for an
    // image that keeps its aspect ratio.
    request.known.height = item.size_cross;
    request.avail = {main_avail, cross_avail};
  } else {
    request.known.width = item.size_cross;
    request.avail = {cross_avail, main_avail};
  }
  const Size content = compute_node(item.id, request, Mode::ComputeSize);
  float min = row ? content.width : content.height;
  if (item.max_main) min = std::min(min, *item.max_main);
  if (item.size_main) min = std::min(min, *item.size_main);
  return std::max(min, item.pb_main);
}

// Lays out a container, or only measures it with ComputeSize. It collects in-flow children as
// items, finds their base sizes, breaks them into lines, flexes main sizes, then settles cross
// sizes. Only PerformLayout goes on to positions, the final recursion into children, and absolute
// children. Children are measured through compute_node, which can lead back here at a deeper
// nesting level.
Size LayoutTree::compute_flex(LayoutId id, const Request& request, Mode mode) {
  const Node& s = nodes_[id].style;
  const bool row = s.flex_direction == FlexDirection::Row;
  const Edges pad = resolve_edges(s.padding, request.parent.width);
  const Edges bor = resolve_edges(s.border, request.parent.width);
  const float pb_w = pad.horizontal() + bor.horizontal();
  const float pb_h = pad.vertical() + bor.vertical();

  Own own;
  own.width = request.known.width;
  own.height = request.known.height;
  if (!request.content_sizing) {
    own.min_width = s.min_width.resolve(request.parent.width);
    own.max_width = s.max_width.resolve(request.parent.width);
    own.min_height = s.min_height.resolve(request.parent.height);
    own.max_height = s.max_height.resolve(request.parent.height);
    if (!own.width) own.width = s.width.resolve(request.parent.width);
    if (!own.height) own.height = s.height.resolve(request.parent.height);
  }
  if (own.width) own.width = clamp_size(*own.width, own.min_width, own.max_width, pb_w);
  if (own.height) own.height = clamp_size(*own.height, own.min_height, own.max_height, pb_h);
  // Nothing inside can change a size that is fixed on both axes, so measuring can skip the
  // children.
  if (mode == Mode::ComputeSize && own.width && own.height) return {*own.width, *own.height};
  // The nested call uses ComputeSize, so it does not come back to this branch, and it finishes
  // before this run claims its scratch lists below.
  if (mode == Mode::PerformLayout && !own.width) {
    // A width left to content or min/max is worked out first, so that percent widths below
    // resolve against the width this node ends up with (as in CSS; a percent height of an
    // auto-height node stays indefinite).
    own.width = compute_node(id, request, Mode::ComputeSize).width;
  }

  // The content box: definite where the node's size is, and the space on offer otherwise.
  OptSize inner;
  // The floor of 0 keeps the content box from turning negative when padding and border exceed the
  // node's size.
  if (own.width) inner.width = std::max(0.0f, *own.width - pb_w);
  if (own.height) inner.height = std::max(0.0f, *own.height - pb_h);
  // An offered length becomes definite space less padding and border, yet the node's inner size
  // stays unset, so percentages do not resolve against a mere offer. Min-content and max-content
  // pass through unchanged.
  auto inner_axis = [](std::optional<float> inner_size, Avail avail, float pb) -> Avail {
    if (inner_size) return {AvailKind::Definite, *inner_size};
    if (avail.kind == AvailKind::Definite)
      return {AvailKind::Definite, std::max(0.0f, avail.value - pb)};
    return avail;
  };
  const AvailSize inner_avail{inner_axis(inner.width, request.avail.width, pb_w),
                              inner_axis(inner.height, request.avail.height, pb_h)};
  const std::optional<float> inner_main = row ? inner.width : inner.height;
  const std::optional<float> inner_cross = row ? inner.height : inner.width;
  const Avail avail_main = row ? inner_avail.width : inner_avail.height;
  const Avail avail_cross = row ? inner_avail.height : inner_avail.width;
  const float pb_main = row ? pb_w : pb_h;
  const float pb_cross = row ? pb_h : pb_w;
  const float gap = row ? s.column_gap : s.row_gap;
  auto minus = [](Avail avail, float amount) {
    if (avail.kind == AvailKind::Definite) avail.value = std::max(0.0f, avail.value - amount);
    return avail;
  };
  // make_size and make_avail turn main and cross values back into width and height; a column swaps
  // the two.
  auto make_size = [row](std::optional<float> main, std::optional<float> cross) {
    return row ? OptSize{main, cross} : OptSize{cross, main};
  };
  auto make_avail = [row](Avail main, Avail cross) {
    return row ? AvailSize{main, cross} : AvailSize{cross, main};
  };

  // One set of lists per depth, created when that depth is first reached. Each set is its own heap
  // object, so the references taken here survive a nested call that grows flex_lists_.
  if (flex_depth_ == flex_lists_.size()) flex_lists_.emplace_back(new FlexLists);
  FlexLists& lists = *flex_lists_[flex_depth_];
  // Must come after the slot is taken and before a child is measured: nested runs then use the
  // next slot instead of clearing these items. The destructor restores the depth at each return.
  const NestingLevel level(flex_depth_);
  std::vector<Item>& items = lists.items;
  std::vector<FlexLists::Line>& lines = lists.lines;
  items.clear();
  lines.clear();

  // Layout never adds nodes, so the span stays valid.
  const std::span<const LayoutId> children = nodes_[id].children;
  for (LayoutId child : children) {
    const Node& cs = nodes_[child].style;
    // A child that is not displayed takes no space and no gap. Its stored layout is reset only in
    // the real pass, so that a measurement changes no results.
    if (cs.display == Display::None) {
      if (mode == Mode::PerformLayout) hide_subtree(child);
      continue;
    }
    // Absolute children do not affect the container's size or their siblings; they are placed at
    // the end, against the finished size.
    if (cs.position_type == PositionType::Absolute) continue;
    Item item;
    item.id = child;
    item.style = &cs;
    item.margin = resolve_edges(cs.margin, inner.width);
    // resolve_edges has turned auto margins into 0, so these flags are what later lets them absorb
    // free space.
    const bool auto_l = cs.margin.left.is_auto(), auto_r = cs.margin.right.is_auto();
    const bool auto_t = cs.margin.top.is_auto(), auto_b = cs.margin.bottom.is_auto();
    item.auto_main_start = row ? auto_l : auto_t;
    item.auto_main_end = row ? auto_r : auto_b;
    item.auto_cross_start = row ? auto_t : auto_l;
    item.auto_cross_end = row ? auto_b : auto_r;
    const Edges cpad = resolve_edges(cs.padding, inner.width);
    const Edges cbor = resolve_edges(cs.border, inner.width);
    const float pb_cw = cpad.horizontal() + cbor.horizontal();
    const float pb_ch = cpad.vertical() + cbor.vertical();
    item.pb_main = row ? pb_cw : pb_ch;
    item.pb_cross = row ? pb_ch : pb_cw;
    item.margin_main = row ? item.margin.horizontal() : item.margin.vertical();
    item.margin_cross = row ? item.margin.vertical() : item.margin.horizontal();
    const Val& main_val = row ? cs.width : cs.height;
    const Val& cross_val = row ? cs.height : cs.width;
    item.min_main = (row ? cs.min_width : cs.min_height).resolve(inner_main);
    item.max_main = (row ? cs.max_width : cs.max_height).resolve(inner_main);
    item.min_cross = (row ? cs.min_height : cs.min_width).resolve(inner_cross);
    item.max_cross = (row ? cs.max_height : cs.max_width).resolve(inner_cross);
    item.size_main = main_val.resolve(inner_main);
    item.size_cross = cross_val.resolve(inner_cross);
    // Resolving against a dummy length tells auto from a percentage of an unknown size: the
    // percentage gives a value here although size_cross is empty. Only a truly auto size may
    // stretch.
    item.cross_auto = !cross_val.resolve(1.0f);
    if (item.size_main)
      item.size_main = clamp_size(*item.size_main, item.min_main, item.max_main, item.pb_main);
    if (item.size_cross)
      item.size_cross = clamp_size(*item.size_cross, item.min_cross, item.max_cross, item.pb_cross);
    item.align = effective_align(s, cs);
    items.push_back(item);
  }

  // An auto cross margin rules out stretching because it claims the free cross space itself.
  auto stretches = [&](const Item& item) {
    return item.align == AlignItems::Stretch && item.cross_auto && !item.auto_cross_start &&
           !item.auto_cross_end;
  };
  // The lower bound of an item's main size; the automatic minimum (content-based, CSS
  // `min-width: auto`) is only worked out when it can matter, since it costs a measure.
  auto min_main_for = [&](Item& item, float target) -> float {
    // An explicit min replaces the automatic one, even when it is smaller than the content.
    if (item.min_main) return std::max(*item.min_main, item.pb_main);
    const OverflowAxis overflow = row ? item.style->overflow.x : item.style->overflow.y;
    // A scrolling item may shrink below its content, which can then be scrolled into view.
    if (overflow == OverflowAxis::Scroll) return item.pb_main;
    // A base taken from the item's size or content is not expected to lie below the automatic
    // minimum, so a target at or above it needs no measure. A flex basis gives no such bound: a
    // basis of 0 can be far below the content.
    if (!item.base_from_basis && target >= item.base) return item.pb_main;
    if (!item.auto_min) item.auto_min = automatic_min_main(item, row, inner, inner_avail);
    return *item.auto_min;
  };

  // The main size of an item's content, measured at its min-content or max-content size.
  auto measure_main = [&](const Item& item, AvailKind kind) {
    // An item that will be stretched is measured at its stretched cross size. In a column 300
    // wide, an item with margins of 10 on both sides is measured 280 wide, so its text wraps as it
    // will in the end.
    std::optional<float> known_cross = item.size_cross;
    if (!known_cross && stretches(item) && inner_cross)
      known_cross = clamp_size(*inner_cross - item.margin_cross, item.min_cross, item.max_cross,
                               item.pb_cross);
    Request child;
    child.known = make_size(std::nullopt, known_cross);
    child.parent = inner;
    // The item's own size and limits are kept out of the measurement; the callers apply those that
    // matter.
    child.content_sizing = true;
    child.avail = make_avail({kind, 0.0f}, minus(avail_cross, item.margin_cross));
    const Size measured = compute_node(item.id, child, Mode::ComputeSize);
    return std::max(row ? measured.width : measured.height, item.pb_main);
  };

  // Flex base sizes and hypothetical main sizes. The base is the content's size: the item's own
  // min and max apply to the hypothetical size only.
  for (Item& item : items) {
    // A resolvable flex basis wins over width or height, and those win over measured content.
    const std::optional<float> basis = item.style->flex_basis.resolve(inner_main);
    if (basis) {
      item.base = std::max(*basis, item.pb_main);
      item.base_from_basis = true;
    } else if (item.size_main) {
      item.base = *item.size_main;
    } else {
      // Items start from their max-content size and shrink later if space is short. Only when the
      // container itself is measured for its min-content size do they start from the smallest.
      item.base =
          measure_main(item, avail_main.kind == AvailKind::MinContent ? AvailKind::MinContent
                                                                      : AvailKind::MaxContent);
    }
    // Only a basis can put the base below the content. With a basis of 0 and a content minimum of
    // 60, `hyp` becomes 60 while `base` stays 0 for sharing out free space.
    const float lower = item.base_from_basis ? min_main_for(item, item.base) : item.pb_main;
    item.hyp = clamp_size(item.base, std::nullopt, item.max_main, lower);
    // Applied after the max so that min wins: base 50, max 40 and min 60 give 40, then 60.
    if (item.min_main) item.hyp = std::max(item.hyp, *item.min_main);
  }

  const std::optional<float> node_min_main = row ? own.min_width : own.min_height;
  const std::optional<float> node_max_main = row ? own.max_width : own.max_height;
  const std::optional<float> node_min_cross = row ? own.min_height : own.min_width;
  const std::optional<float> node_max_cross = row ? own.max_height : own.max_width;

  // Lines: one, or with wrapping as many as the main axis needs (an item alone on a line may
  // overflow it).
  using Line = FlexLists::Line;
  const bool wrap = s.flex_wrap == FlexWrap::Wrap;
  // Outer hypothetical length of the items in [begin, end), with gaps between them but not around
  // them. The test for an empty range matters because the unsigned `end - begin - 1` would wrap
  // around.
  auto outer_hyp = [&](std::size_t begin, std::size_t end) {
    float sum = 0.0f;
    for (std::size_t i = begin; i < end; ++i) sum += items[i].hyp + items[i].margin_main;
    return sum + (end > begin ? gap * static_cast<float>(end - begin - 1) : 0.0f);
  };
  // A wrapping node without a main size of its own is fit-content: its max-content size (all
  // items on one line) capped by the space on offer, but not below its min-content size (its
  // widest item, each item on a line of its own).
  std::optional<float> line_limit = inner_main;
  std::optional<float> fit_main;
  // With a limit of 0, items of positive outer size each get a line of their own, which makes the
  // longest line the widest item.
  if (wrap && !inner_main && avail_main.kind == AvailKind::MinContent) {
    line_limit = 0.0f;
  } else if (wrap && !inner_main && avail_main.kind == AvailKind::Definite) {
    // The hypothetical sizes serve as a cheap upper estimate. Items are measured at min-content
    // only if the widest one exceeds the space on offer, since otherwise the offered space decides
    // the maximum below anyway.
    float widest = 0.0f;
    for (const Item& item : items) widest = std::max(widest, item.hyp + item.margin_main);
    float min_content = widest;
    if (widest > avail_main.value) {
      min_content = 0.0f;
      for (const Item& item : items) {
        // An item with a size of its own does not get narrower by wrapping its content, so its
        // hypothetical size stands in for a measurement.
        const float own_min = item.size_main ? item.hyp
                                             : clamp_size(measure_main(item, AvailKind::MinContent),
                                                          item.min_main, item.max_main, 0.0f);
        min_content = std::max(min_content, own_min + item.margin_main);
      }
    }
    // With 500 for all items on one line, a min-content size of 120 and 300 on offer, the node
    // takes 300. With only 100 on offer it takes 120.
    const float fit = std::min(outer_hyp(0, items.size()), std::max(min_content, avail_main.value));
    // The node's limits are border-box sizes, so padding and border are added for the clamp and
    // taken off again.
    fit_main = clamp_size(fit + pb_main, node_min_main, node_max_main, pb_main) - pb_main;
    line_limit = fit_main;
  }
  {
    Line line;
    for (std::size_t i = 0; i < items.size(); ++i) {
      // `i > line.begin` keeps at least one item on each line, however long it is. With a limit of
      // 100, a gap of 10 and items of 40, 50 and 30, the first two fill exactly 100 and stay
      // together; the third would make 140 and starts a new line.
      if (wrap && line_limit && i > line.begin && outer_hyp(line.begin, i + 1) > *line_limit) {
        line.end = i;
        lines.push_back(line);
        line = Line{i, i};
      }
    }
    // The last line is added even when there are no items, so `lines` is not empty below, where
    // its front is used and its count is reduced by one.
    line.end = items.size();
    lines.push_back(line);
  }
  float longest_line = 0.0f;
  for (const Line& line : lines)
    longest_line = std::max(longest_line, outer_hyp(line.begin, line.end));

  const float main_inner =
      inner_main ? *inner_main
      : fit_main
          ? *fit_main
          : clamp_size(longest_line + pb_main, node_min_main, node_max_main, pb_main) - pb_main;

  // Resolving flexible lengths per line: grow or shrink, freezing items that hit their min or
  // max.
  for (const Line& line : lines) {
    const std::span<Item> line_items(items.data() + line.begin, line.end - line.begin);
    const float gaps = line_items.empty() ? 0.0f : gap * static_cast<float>(line_items.size() - 1);
    // The direction is chosen once per line from the hypothetical sizes and holds for all rounds,
    // even if freezing items changes the space left.
    const bool growing = outer_hyp(line.begin, line.end) < main_inner;
    for (Item& item : line_items) {
      item.target = item.hyp;
      const float factor = growing ? item.style->flex_grow : item.style->flex_shrink;
      // Items that cannot flex stay at their hypothetical size: those with a factor of 0, those
      // whose max already cut the base when growing, and those whose min already raised it when
      // shrinking.
      item.frozen =
          factor == 0.0f || (growing && item.base > item.hyp) || (!growing && item.base < item.hyp);
    }
    // Unfrozen items count with their base, not with the target of the last round, because each
    // round shares out the space afresh.
    auto used_space = [&]() {
      float used = gaps;
      for (const Item& item : line_items)
        used += (item.frozen ? item.target : item.base) + item.margin_main;
      return used;
    };
    const float initial_free = main_inner - used_space();
    // A round freezes at least one item, or all of them when the violations cancel out, so as many
    // rounds as items are enough; the extra one finds nothing left and stops.
    for (std::size_t round = 0; round <= line_items.size(); ++round) {
      float sum_factors = 0.0f, sum_scaled = 0.0f;
      bool any = false;
      for (const Item& item : line_items) {
        if (item.frozen) continue;
        any = true;
        sum_factors += growing ? item.style->flex_grow : item.style->flex_shrink;
        // Shrinking is weighted by the base without padding and border, so large items give up
        // more than small ones and none is asked to give up its padding.
        sum_scaled += item.style->flex_shrink * std::max(0.0f, item.base - item.pb_main);
      }
      if (!any) break;
      float remaining = main_inner - used_space();
      // Factors that add up to less than 1 use only that part of the initial space: a lone item
      // with a grow factor of 0.5 and 100 free grows by 50.
      if (sum_factors < 1.0f && std::abs(initial_free * sum_factors) < std::abs(remaining))
        remaining = initial_free * sum_factors;
      float total_violation = 0.0f;
      for (Item& item : line_items) {
        if (item.frozen) continue;
        float target = item.base;
        // Growing from bases 50 and 100 in 300 with factors 1 and 2 leaves 150 to share, giving
        // 100 and 200.
        if (growing && sum_factors > 0.0f) {
          target += remaining * item.style->flex_grow / sum_factors;
        } else if (!growing && sum_scaled > 0.0f) {
          // `remaining` is negative here. Bases of 300 and 100 without padding, in 300 with equal
          // factors, are 100 over; they lose 75 and 25 and end at 225 and 75.
          target += remaining * item.style->flex_shrink * std::max(0.0f, item.base - item.pb_main) /
                    sum_scaled;
        }
        const float clamped =
            clamp_size(target, std::nullopt, item.max_main, min_main_for(item, target));
        // Positive when a minimum raised the item, negative when its max cut it.
        item.violation = clamped - target;
        item.target = clamped;
        total_violation += item.violation;
      }
      // A total near 0 means the clamped targets fill the line as intended, so the whole line is
      // settled.
      const bool all = std::abs(total_violation) < 1e-4f;
      for (Item& item : line_items) {
        if (item.frozen) continue;
        // Only the side that dominates is frozen, and the rest share again. Two items with basis 0
        // and grow 1 in 200 get 100 each; if one has a min of 150, it freezes at 150 and the other
        // receives 50 in the next round.
        if (all || (total_violation > 0 && item.violation > 0) ||
            (total_violation < 0 && item.violation < 0))
          item.frozen = true;
      }
    }
  }

  // Cross sizes: hypothetical, each line's, then stretch. A single line fills a definite cross
  // size; wrapped lines keep their own sizes and are packed at the start.
  for (Item& item : items) {
    if (item.size_cross) {
      item.cross = *item.size_cross;
    } else if (stretches(item) && inner_cross && !wrap) {
      item.cross = 0.0f;  // set by the stretch below
    } else {
      // Measured with the final main size, because the cross size depends on it: text in a row
      // gets its height from the width it was given.
      Request child;
      child.known = make_size(item.target, std::nullopt);
      child.parent = inner;
      child.avail =
          make_avail({AvailKind::Definite, item.target}, minus(avail_cross, item.margin_cross));
      const Size measured = compute_node(item.id, child, Mode::ComputeSize);
      item.cross = clamp_size(row ? measured.height : measured.width, item.min_cross,
                              item.max_cross, item.pb_cross);
    }
  }
  const float cross_gap = row ? s.row_gap : s.column_gap;
  float lines_cross = 0.0f;
  for (Line& line : lines) {
    // A line is as thick as its thickest item, margins included.
    for (std::size_t i = line.begin; i < line.end; ++i)
      line.cross = std::max(line.cross, items[i].cross + items[i].margin_cross);
    lines_cross += line.cross;
  }
  // `lines` has at least one entry, so the unsigned subtraction cannot wrap around.
  lines_cross += cross_gap * static_cast<float>(lines.size() - 1);
  float container_cross;
  if (inner_cross)
    container_cross = *inner_cross;
  else
    container_cross =
        clamp_size(lines_cross + pb_cross, node_min_cross, node_max_cross, pb_cross) - pb_cross;
  // The single line takes the whole cross size, also when a min or max of the node changed it, so
  // that alignment and stretching work against the container and not against the thickest item.
  if (!wrap) lines.front().cross = container_cross;
  // Stretching has to wait for the line sizes. It replaces the provisional 0 or the measured cross
  // size, and limits still hold: a line of 100 with item margins of 20 and a max of 60 gives 60.
  for (const Line& line : lines)
    for (std::size_t i = line.begin; i < line.end; ++i)
      if (stretches(items[i]))
        items[i].cross = clamp_size(line.cross - items[i].margin_cross, items[i].min_cross,
                                    items[i].max_cross, items[i].pb_cross);

  const Size result = row ? Size{main_inner + pb_w, container_cross + pb_h}
                          : Size{container_cross + pb_w, main_inner + pb_h};
  // A measurement ends here, before anything is written to the stored layouts.
  if (mode == Mode::ComputeSize) return result;

  // Main axis: auto margins take positive free space first, then justify-content; overflowing
  // distributed alignment falls back to the start ("safe").
  const float main_start = row ? pad.left + bor.left : pad.top + bor.top;
  const float cross_start = row ? pad.top + bor.top : pad.left + bor.left;
  // Positions count from the node's border-box corner, so the first line begins after border and
  // padding.
  float line_pos = cross_start;
  for (Line& line : lines) {
    line.cross_pos = line_pos;
    line_pos += line.cross + cross_gap;
    const std::span<Item> line_items(items.data() + line.begin, line.end - line.begin);
    float used = line_items.empty() ? 0.0f : gap * static_cast<float>(line_items.size() - 1);
    int auto_margins = 0;
    for (const Item& item : line_items) {
      used += item.target + item.margin_main;
      auto_margins += int(item.auto_main_start) + int(item.auto_main_end);
    }
    float free = main_inner - used;
    float offset = 0.0f, between = 0.0f;
    float auto_share = 0.0f;
    // Auto margins use up the free space, which leaves nothing for justify-content. With 60 free
    // and two auto margins on the line, each gets 30. When the items overflow, auto margins stay
    // 0.
    if (free > 0.0f && auto_margins > 0) {
      auto_share = free / static_cast<float>(auto_margins);
      free = 0.0f;
    }
    // End and Center also apply to negative free space: an overflow of 40 moves centred items 20
    // before the start.
    switch (s.justify_content) {
      case JustifyContent::Start:
        break;
      case JustifyContent::End:
        offset = free;
        break;
      case JustifyContent::Center:
        offset = free / 2.0f;
        break;
      case JustifyContent::SpaceBetween:
        // A lone item has no neighbour to be spaced from and stays at the start; the test also
        // avoids dividing by 0.
        if (free > 0.0f && line_items.size() > 1)
          between = free / static_cast<float>(line_items.size() - 1);
        break;
      case JustifyContent::SpaceAround:
        // Each item gets half a share on both sides. With 60 free and three items, `between` is 20
        // and the first item starts 10 in.
        if (free > 0.0f && !line_items.empty()) {
          between = free / static_cast<float>(line_items.size());
          offset = between / 2.0f;
        }
        break;
    }
    float cursor = main_start + offset;
    for (Item& item : line_items) {
      const float start_margin =
          (row ? item.margin.left : item.margin.top) + (item.auto_main_start ? auto_share : 0.0f);
      const float end_margin =
          (row ? item.margin.right : item.margin.bottom) + (item.auto_main_end ? auto_share : 0.0f);
      item.main_pos = cursor + start_margin;
      // `between` comes on top of the fixed gap, which `used` has already taken out of the free
      // space.
      cursor += start_margin + item.target + end_margin + gap + between;

      const float cross_free = line.cross - item.cross - item.margin_cross;
      float cross_offset;
      // An auto cross margin overrides the item's alignment: one takes all the free space, two
      // halve it and centre the item. Negative space is ignored, so an item too large stays at the
      // start.
      if (item.auto_cross_start || item.auto_cross_end) {
        const float positive = std::max(0.0f, cross_free);
        cross_offset = item.auto_cross_start && item.auto_cross_end ? positive / 2.0f
                       : item.auto_cross_start                      ? positive
                                                                    : 0.0f;
      } else {
        cross_offset = align_offset(item.align, cross_free);
      }
      item.cross_pos = line.cross_pos + cross_offset + (row ? item.margin.top : item.margin.left);
    }
  }
  // The node's size is settled on both axes by now, so percentages that were open while measuring
  // can resolve in the final pass.
  const OptSize final_inner{result.width - pb_w, result.height - pb_h};
  Size extent{0.0f, 0.0f};
  for (const Item& item : items) {
    Request child;
    // Both sizes are handed down as known, so the child lays out its own content at the size
    // decided here.
    child.known = make_size(item.target, item.cross);
    child.parent = final_inner;
    child.avail = {{AvailKind::Definite, *child.known.width},
                   {AvailKind::Definite, *child.known.height}};
    // Has to run before the position is stored and the extent taken, since the width and height
    // read from the child's layout below come from this call.
    compute_node(item.id, child, Mode::PerformLayout);
    NodeLayout& layout = nodes_[item.id].layout;
    layout.x = row ? item.main_pos : item.cross_pos;
    layout.y = row ? item.cross_pos : item.main_pos;
    const Node& cs = *item.style;
    // Insets shift an in-flow item from its place without moving its siblings. Left wins over
    // right, and right moves the item the other way: a right of 10 subtracts 10 from x.
    if (auto left = cs.left.resolve(final_inner.width))
      layout.x += *left;
    else if (auto right = cs.right.resolve(final_inner.width))
      layout.x -= *right;
    if (auto top = cs.top.resolve(final_inner.height))
      layout.y += *top;
    else if (auto bottom = cs.bottom.resolve(final_inner.height))
      layout.y -= *bottom;
    // The extent includes the inset shift and the end margin, so shifted items enlarge the content
    // size recorded for the node.
    extent.width = std::max(extent.width, layout.x + layout.width + item.margin.right);
    extent.height = std::max(extent.height, layout.y + layout.height + item.margin.bottom);
  }
  // Done last because insets and percentages of absolute children refer to the final size. They do
  // not add to `extent`.
  for (LayoutId child : children) {
    const Node& cs = nodes_[child].style;
    if (cs.display != Display::None && cs.position_type == PositionType::Absolute)
      layout_absolute(s, child, result, pad, bor);
  }
  NodeLayout& layout = nodes_[id].layout;
  layout.padding = pad;
  layout.border = bor;
  // Measured in the padding box, so that it compares with the visible area when scrolling.
  layout.content = {std::max(0.0f, extent.width - bor.left + pad.right),
                    std::max(0.0f, extent.height - bor.top + pad.bottom)};
  return result;
}

// Sizes and places one absolute child of a node whose size is final. Insets decide where they are
// given; an axis without them falls back to the parent's justify or align setting.
void LayoutTree::layout_absolute(const Node& s, LayoutId child, Size node_size, Edges pad,
                                 Edges bor) {
  const bool row = s.flex_direction == FlexDirection::Row;
  const Node& cs = nodes_[child].style;
  // The containing block is the parent's padding box.
  const Size block{node_size.width - bor.horizontal(), node_size.height - bor.vertical()};
  const std::optional<float> left = cs.left.resolve(block.width);
  const std::optional<float> right = cs.right.resolve(block.width);
  const std::optional<float> top = cs.top.resolve(block.height);
  const std::optional<float> bottom = cs.bottom.resolve(block.height);
  const Edges margin = resolve_edges(cs.margin, block.width);
  std::optional<float> width = cs.width.resolve(block.width);
  std::optional<float> height = cs.height.resolve(block.height);
  // Two opposite insets define a missing width. In a block 400 wide, left 10 and right 30 without
  // margins give 360. A width in the style takes precedence, and then `right` goes unused.
  if (!width && left && right)
    width = std::max(0.0f, block.width - *left - *right - margin.horizontal());
  if (!height && top && bottom)
    height = std::max(0.0f, block.height - *top - *bottom - margin.vertical());

  // An axis still open here is sized by the child's content within the space that the insets and
  // margins leave.
  Request request;
  request.known = {width, height};
  request.parent = {block.width, block.height};
  request.avail = {
      {AvailKind::Definite,
       std::max(0.0f, block.width - left.value_or(0) - right.value_or(0) - margin.horizontal())},
      {AvailKind::Definite,
       std::max(0.0f, block.height - top.value_or(0) - bottom.value_or(0) - margin.vertical())}};
  // The child is laid out before it is placed, because end insets and centring need its actual
  // size.
  const Size size = compute_node(child, request, Mode::PerformLayout);

  // With auto insets the box goes where it would sit as the parent's only flex item.
  const AlignItems align = effective_align(s, cs);
  auto place = [&](std::optional<float> start, std::optional<float> end, float block_length,
                   float border_start, float content_start, float content_length, float length,
                   float margin_start, float margin_end, bool main_axis) {
    // The start inset wins when both are set, and it is measured from the inner edge of the
    // parent's border, so padding does not push the box.
    if (start) return border_start + *start + margin_start;
    // Measured back from the far edge: with a border of 2, a block of 400, an end inset of 10 and
    // a length of 100, the box starts at 292.
    if (end) return border_start + block_length - *end - margin_end - length;
    // Without insets the box is aligned in the content box, so here padding does count.
    const float free = content_length - length - margin_start - margin_end;
    const float offset =
        main_axis ? justify_offset(s.justify_content, free) : align_offset(align, free);
    return content_start + offset + margin_start;
  };
  NodeLayout& layout = nodes_[child].layout;
  // The horizontal axis is the main axis in a row and the vertical one in a column, hence `row`
  // here and `!row` for y.
  layout.x = place(left, right, block.width, bor.left, bor.left + pad.left,
                   node_size.width - bor.horizontal() - pad.horizontal(), size.width, margin.left,
                   margin.right, row);
  layout.y = place(top, bottom, block.height, bor.top, bor.top + pad.top,
                   node_size.height - bor.vertical() - pad.vertical(), size.height, margin.top,
                   margin.bottom, !row);
}

// Clears the layouts of a whole subtree. Descendants hold results of their own from when they were
// displayed, so resetting just the top node would leave old rectangles below it.
void LayoutTree::hide_subtree(LayoutId id) {
  std::vector<LayoutId> stack{id};
  while (!stack.empty()) {
    const LayoutId current = stack.back();
    stack.pop_back();
    Data& node = nodes_[current];
    node.layout = NodeLayout{};
    // The cached final layout no longer matches the cleared one, so it must not count as valid
    // when the node is displayed again.
    node.final_layout.valid = false;
    node.dirty = false;
    node.generation = generation_;
    for (LayoutId child : node.children) stack.push_back(child);
  }
}

}  // namespace engine::ui
