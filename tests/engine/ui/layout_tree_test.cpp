/*
 * Checks the flex layout by building small trees, computing them and comparing node rectangles
 * with worked-out numbers, with browser results or with a second tree. The tables cover the sizing
 * and placement rules. The incremental tests edit a tree that has already been computed, compute
 * it again and compare it with a tree built afresh, so a cached result that should have been
 * dropped shows up as a difference. Styles and contents are set first and compute() runs before a
 * layout is read, since the rectangles are its output.
 */
#include "engine/ui/layout_tree.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string_view>

namespace engine::ui {
namespace {

// x and y are the top left corner. Whether they count from the parent or from the window depends
// on the table that uses them.
struct Rect {
  float x, y, width, height;
};

// A LayoutTree that links nodes as it adds them and can report positions in the window, for tests
// with nested boxes.
class Tree {
 public:
  LayoutId add(LayoutId parent, const Node& style, std::optional<ContentSize> content = {}) {
    LayoutId id = tree.add(style, content);
    // kNoLayoutId as the parent leaves the node as a root. Children are appended in call order,
    // which is also their order along the main axis.
    if (parent != kNoLayoutId) tree.append_child(parent, id);
    return id;
  }
  // Position in window coordinates.
  Rect rect(LayoutId id) const {
    const NodeLayout& own = tree.layout(id);
    Rect r{own.x, own.y, own.width, own.height};
    // A layout's position is relative to its parent, so the offsets of all ancestors are added up
    // to the root. Width and height need no such step.
    for (LayoutId p = tree.parent(id); p != kNoLayoutId; p = tree.parent(p)) {
      r.x += tree.layout(p).x;
      r.y += tree.layout(p).y;
    }
    return r;
  }
  LayoutTree tree;
};

}  // namespace
}  // namespace engine::ui

namespace engine::ui {
namespace {

struct FlexCase {
  const char* name;
  Node container;
  // Each child is a style and, for a leaf such as a text, the size of its content.
  std::vector<std::pair<Node, std::optional<ContentSize>>> children;
  std::vector<Rect> expected;  // relative to the 300x200 container
};

// Growing: weights 1 and 2 would split 300 px into 100 and 200, but the second child is held at
// its max of 100 and the first takes the other 200. Shrinking: 200 and 100 are 150 too wide for
// 150 px and lose 100 and 50, in proportion to their base sizes. With a content minimum, two 200
// px children in 200 px would both get 100, but the first stops at 120 and leaves 80.
TEST(LayoutTree, FlexRulesInARow) {
  const Node row{.width = px(300), .height = px(200)};
  // Takes the node by value, so the shared row stays as it is for the cases that follow.
  auto with = [](Node n, auto change) {
    change(n);
    return n;
  };
  // Space around: 200 px are free, 100 for each item with half on either side, so the items start
  // at 50 and 50 + 50 + 100 = 200. Percent: the padding of 10 leaves a content box of 280x180, of
  // which 50% and 25% are 140 and 45. Align end: 200 - 20 = 180, and the top offset of -7 then
  // gives 173 without moving the sibling.
  const std::vector<FlexCase> cases = {
      {"grow by factor, a max freezes and the rest goes to the others",
       row,
       {{{.flex_grow = 1}, {}}, {{.max_width = px(100), .flex_grow = 2}, {}}},
       {{0, 0, 200, 200}, {200, 0, 100, 200}}},
      {"shrink weighted by base size",
       with(row, [](Node& n) { n.width = px(150); }),
       {{{.width = px(200)}, {}}, {{.width = px(100)}, {}}},
       {{0, 0, 100, 200}, {100, 0, 50, 200}}},
      {"shrinking stops at the content minimum",
       with(row, [](Node& n) { n.width = px(200); }),
       {{{.width = px(200)}, ContentSize{120, 10}}, {{.width = px(200)}, {}}},
       {{0, 0, 120, 200}, {120, 0, 80, 200}}},
      {"zero basis grows equally but not below content",
       row,
       {{{.flex_grow = 1, .flex_basis = px(0)}, ContentSize{200, 10}},
        {{.flex_grow = 1, .flex_basis = px(0)}, {}}},
       {{0, 0, 200, 200}, {200, 0, 100, 200}}},
      {"auto margin takes the free space",
       row,
       {{{.width = px(50)}, {}}, {{.margin = {kAuto, px(0), px(0), px(0)}, .width = px(50)}, {}}},
       {{0, 0, 50, 200}, {250, 0, 50, 200}}},
      {"auto margins on both cross sides centre",
       row,
       {{{.margin = {px(0), px(0), kAuto, kAuto}, .width = px(50), .height = px(40)}, {}}},
       {{0, 80, 50, 40}}},
      {"justify end",
       with(row, [](Node& n) { n.justify_content = JustifyContent::End; }),
       {{{.width = px(50)}, {}}, {{.width = px(50)}, {}}},
       {{200, 0, 50, 200}, {250, 0, 50, 200}}},
      {"space around",
       with(row, [](Node& n) { n.justify_content = JustifyContent::SpaceAround; }),
       {{{.width = px(50)}, {}}, {{.width = px(50)}, {}}},
       {{50, 0, 50, 200}, {200, 0, 50, 200}}},
      {"space between with overflow falls back to start",
       with(row, [](Node& n) { n.justify_content = JustifyContent::SpaceBetween; }),
       {{{.width = px(200), .flex_shrink = 0}, {}}, {{.width = px(200), .flex_shrink = 0}, {}}},
       {{0, 0, 200, 200}, {200, 0, 200, 200}}},
      {"display none takes no space and no gap",
       with(row, [](Node& n) { n.column_gap = 10; }),
       {{{.width = px(50)}, {}},
        {{.display = Display::None, .width = px(50)}, {}},
        {{.width = px(50)}, {}}},
       {{0, 0, 50, 200}, {0, 0, 0, 0}, {60, 0, 50, 200}}},
      {"percent sizes of the content box, padding inside the border box",
       with(row, [](Node& n) { n.padding = UiRect::all(px(10)); }),
       {{{.padding = UiRect::all(px(5)), .width = percent(50), .height = percent(25)}, {}}},
       {{10, 10, 140, 45}}},
      {"min and max clamp stretch and content",
       with(row, [](Node& n) { n.align_items = AlignItems::Stretch; }),
       {{{.max_height = px(30)}, ContentSize{20, 10}},
        {{.min_width = px(60)}, ContentSize{20, 10}}},
       {{0, 0, 20, 30}, {20, 0, 60, 200}}},
      {"align end and centre, relative offsets shift after layout",
       with(row, [](Node& n) { n.align_items = AlignItems::End; }),
       {{{.width = px(10), .height = px(20), .left = px(5), .top = px(-7)}, {}},
        {{.align_self = AlignSelf::Center, .width = px(10), .height = px(20)}, {}}},
       {{5, 173, 10, 20}, {10, 90, 10, 20}}},
      {"absolute child: insets in percent of the padding box, auto insets use justify/align",
       with(row,
            [](Node& n) {
              // Places the second child, which has no insets: the border of 2 leaves a padding box
              // 296 wide, so x is 2 + (296 - 40) / 2 = 130.
              n.justify_content = JustifyContent::Center;
              // The same child ends at the lower edge of the padding box: 2 + 196 - 20 = 178.
              n.align_items = AlignItems::End;
              // Percentages of absolute children count from inside this border. The first child is
              // 20% of 296 = 59.2 wide with a right inset of 29.6, so x is 298 - 29.6 - 59.2 =
              // 209.2. The third has opposite insets and no size, so it stretches between them to
              // 296 x 190.
              n.border = UiRect::all(px(2));
            }),
       {{{.position_type = PositionType::Absolute,
          .width = percent(20),
          .height = px(10),
          .right = percent(10),
          .bottom = px(10)},
         {}},
        {{.position_type = PositionType::Absolute, .width = px(40), .height = px(20)}, {}},
        {{.position_type = PositionType::Absolute,
          .left = px(0),
          .right = px(0),
          .top = px(3),
          .bottom = px(3)},
         {}}},
       {{209.2f, 178, 59.2f, 10}, {130, 178, 40, 20}, {2, 5, 296, 190}}},
      {"a width that is not a number counts as auto",
       row,
       {{{.width = px(std::numeric_limits<float>::quiet_NaN())}, ContentSize{20, 10}}},
       {{0, 0, 20, 200}}},
      {"column sums children, padding and border when height is auto",
       {.flex_direction = FlexDirection::Column,
        .row_gap = 4,
        .padding = UiRect::all(px(6)),
        .border = UiRect::all(px(1)),
        .width = px(100)},
       {{{.height = px(10)}, {}}, {{.margin = UiRect::px(0, 0, 3, 0)}, ContentSize{500, 12}}},
       {{7, 7, 86, 10}, {7, 24, 86, 12}}},
  };
  for (const FlexCase& c : cases) {
    // A new tree for each case, so no cached layout carries over from the one before.
    LayoutTree tree;
    const LayoutId container = tree.add(c.container);
    std::vector<LayoutId> ids;
    for (const auto& [style, content] : c.children) {
      ids.push_back(tree.add(style, content));
      tree.append_child(container, ids.back());
    }
    tree.compute(container, {1000, 1000});
    for (std::size_t i = 0; i < ids.size(); ++i) {
      // These are direct children of the container, so the layout's own position can be compared
      // without adding up ancestors.
      const NodeLayout& l = tree.layout(ids[i]);
      const Rect& e = c.expected[i];
      EXPECT_NEAR(l.x, e.x, 0.01f) << c.name << " #" << i;
      EXPECT_NEAR(l.y, e.y, 0.01f) << c.name << " #" << i;
      EXPECT_NEAR(l.width, e.width, 0.01f) << c.name << " #" << i;
      EXPECT_NEAR(l.height, e.height, 0.01f) << c.name << " #" << i;
    }
  }
  // The column's auto height: 6 + 1 padding/border on each side, 10 + 4 + 3 + 12.
}

// A grid of buttons with labels, as in the benchmark: incremental layouts must agree with a
// layout of the same tree from scratch, and must touch only a few nodes.
struct Grid {
  // Builds a column of rows, each holding buttons with one label inside. A 10 by 20 grid has 1 +
  // 20 + 200 + 200 = 421 nodes. Two grids built with the same arguments have the same structure,
  // which the comparison below needs.
  explicit Grid(int columns, int rows) {
    root = tree.add({.flex_direction = FlexDirection::Column,
                     .row_gap = 4,
                     .padding = UiRect::all(px(8)),
                     .width = percent(100),
                     .height = percent(100),
                     .overflow = Overflow::scroll_y()});
    for (int r = 0; r < rows; ++r) {
      const LayoutId line = tree.add({.column_gap = 4, .width = percent(100)});
      tree.append_child(root, line);
      for (int c = 0; c < columns; ++c) {
        const LayoutId button = tree.add({.justify_content = JustifyContent::Center,
                                          .align_items = AlignItems::Center,
                                          .padding = UiRect::all(px(4)),
                                          .flex_grow = 1});
        tree.append_child(line, button);
        const LayoutId label = tree.add({}, ContentSize{30, 12});
        tree.append_child(button, label);
        // Labels are stored row by row: with 10 columns, labels[55] is in the sixth line and
        // labels[7] in the first.
        labels.push_back(label);
      }
    }
  }
  LayoutTree tree;
  LayoutId root;
  std::vector<LayoutId> labels;
};

// Walks both trees in step and compares each pair of nodes. A failed ASSERT only leaves the
// current call, so the callers still go on with the siblings.
void expect_same_layout(const LayoutTree& a, const LayoutTree& b, LayoutId id_a, LayoutId id_b) {
  const NodeLayout& la = a.layout(id_a);
  const NodeLayout& lb = b.layout(id_b);
  ASSERT_FLOAT_EQ(la.x, lb.x);
  ASSERT_FLOAT_EQ(la.y, lb.y);
  ASSERT_FLOAT_EQ(la.width, lb.width);
  ASSERT_FLOAT_EQ(la.height, lb.height);
  // Checked before the loop, which uses the indices of a's children on b as well.
  ASSERT_EQ(a.children(id_a).size(), b.children(id_b).size());
  for (std::size_t i = 0; i < a.children(id_a).size(); ++i)
    expect_same_layout(a, b, a.children(id_a)[i], b.children(id_b)[i]);
}

TEST(LayoutTree, IncrementalLayoutMatchesFullLayout) {
  Grid changed(10, 20);
  changed.tree.compute(changed.root, {800, 600});
  // The first layout has nothing cached, so its count is the yardstick for the incremental one.
  const std::size_t full = changed.tree.last_computed_nodes();
  changed.tree.compute(changed.root, {800, 600});
  EXPECT_EQ(changed.tree.last_computed_nodes(), 0u) << "nothing changed";

  // One label grows: its line is laid out again, the other lines come from the cache.
  changed.tree.set_content(changed.labels[55], ContentSize{90, 30});
  changed.tree.compute(changed.root, {800, 600});
  // Less than a tenth of the first count. Multiplying avoids the rounding of an integer division.
  EXPECT_LT(changed.tree.last_computed_nodes() * 10, full);

  // A subtree hidden and shown again gets its layout back.
  const LayoutId button = changed.tree.parent(changed.labels[7]);
  // set_style replaces the whole style, so the edit starts from a copy that keeps the button's
  // padding and growth.
  Node hidden = changed.tree.style(button);
  hidden.display = Display::None;
  changed.tree.set_style(button, hidden);
  changed.tree.compute(changed.root, {800, 600});
  // The label's own style is untouched; hiding an ancestor is enough to bring its size to zero.
  EXPECT_EQ(changed.tree.layout(changed.labels[7]).width, 0.0f);
  hidden.display = Display::Flex;
  changed.tree.set_style(button, hidden);
  changed.tree.compute(changed.root, {800, 600});

  Grid fresh(10, 20);
  // Only the label edit is repeated here, since hiding and showing the button must leave no trace.
  fresh.tree.set_content(fresh.labels[55], ContentSize{90, 30});
  fresh.tree.compute(fresh.root, {800, 600});
  expect_same_layout(changed.tree, fresh.tree, changed.root, fresh.root);

  // A new viewport lays everything out again.
  changed.tree.compute(changed.root, {1024, 768});
  // Ten equal buttons share the first line: (1024 - 16 - 36) / 10 = 97.2 px each, after padding
  // and gaps. At 800 px they had 74.8, so a limit of 90 tells a new layout from a stale one.
  EXPECT_GT(changed.tree.layout(changed.tree.parent(changed.labels[0])).width, 90.0f);
}

}  // namespace
}  // namespace engine::ui

namespace engine::ui {
namespace {

// Random edits of a random tree: after each, the cached layout must equal a layout of a copy
// built from scratch. Catches stale cache entries that the hand-made cases miss.
TEST(LayoutTree, RandomEditsMatchLayoutFromScratch) {
  // A fixed seed gives the same tree and the same edits on each run, so a failing round can be
  // repeated.
  std::uint32_t seed = 12345;
  auto next = [&](std::uint32_t bound) {
    // Unsigned arithmetic wraps at 32 bits, which serves as the generator's modulus.
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so the lowest eight are
    // dropped. The result lies in 0 to bound - 1, and bound must not be 0.
    return (seed >> 8) % bound;
  };
  // Two of the four outcomes are auto, so about half of the values leave the size to the content
  // or the parent.
  auto random_val = [&]() -> Val {
    switch (next(4)) {
      case 0:
        return kAuto;
      case 1:
        return px(static_cast<float>(next(120)));
      case 2:
        return percent(static_cast<float>(next(100)));
      default:
        return kAuto;
    }
  };
  auto random_style = [&]() {
    Node n;
    n.flex_direction = next(2) ? FlexDirection::Row : FlexDirection::Column;
    // next(5) gives 0 to 4, so the cast reaches the first five values only. The bounds here and in
    // the two lines below have to grow along with their enums.
    n.justify_content = static_cast<JustifyContent>(next(5));
    n.align_items = static_cast<AlignItems>(next(4));
    n.align_self = static_cast<AlignSelf>(next(5));
    n.position_type = next(6) == 0 ? PositionType::Absolute : PositionType::Relative;
    n.display = next(10) == 0 ? Display::None : Display::Flex;
    n.width = random_val();
    n.height = random_val();
    if (next(4) == 0) n.min_width = px(static_cast<float>(next(60)));
    if (next(4) == 0) n.max_height = px(static_cast<float>(next(200)));
    n.flex_grow = static_cast<float>(next(3));
    n.flex_shrink = static_cast<float>(next(3));
    if (next(4) == 0) n.flex_basis = random_val();
    n.padding = UiRect::all(px(static_cast<float>(next(6))));
    n.margin = next(5) == 0 ? UiRect{kAuto, px(2), kAuto, px(0)}
                            : UiRect::all(px(static_cast<float>(next(4))));
    n.column_gap = static_cast<float>(next(5));
    n.row_gap = static_cast<float>(next(5));
    if (next(5) == 0) n.left = random_val();
    if (next(5) == 0) n.bottom = random_val();
    return n;
  };
  // The description both trees are built from. It has to receive the same edits as the live tree,
  // or the two would differ for reasons that have nothing to do with caching.
  struct Spec {
    Node style;
    std::optional<ContentSize> content;
    // Index into specs, or -1 for the root.
    int parent;
  };
  std::vector<Spec> specs;
  // The root has a fixed size and is left out of the edits, so changes happen inside a stable
  // frame.
  specs.push_back({Node{.width = px(640), .height = px(480)}, std::nullopt, -1});
  for (int i = 1; i < 60; ++i) {
    std::optional<ContentSize> content;
    if (next(3) == 0)
      content = ContentSize{static_cast<float>(next(80)), static_cast<float>(next(30))};
    // The parent is drawn from the indices below i, so a parent comes before its children, as
    // build() needs. Braced initializers are evaluated left to right, which keeps the order of the
    // random draws the same on any compiler.
    specs.push_back(
        {random_style(), content, static_cast<int>(next(static_cast<std::uint32_t>(i)))});
  }
  // Reads specs at the time of the call, so a later call includes the edits made so far. The
  // returned ids have the same indices as specs.
  auto build = [&](LayoutTree& tree) {
    std::vector<LayoutId> ids;
    for (const Spec& spec : specs) {
      ids.push_back(tree.add(spec.style, spec.content));
      if (spec.parent >= 0) tree.append_child(ids[spec.parent], ids.back());
    }
    return ids;
  };
  LayoutTree live;
  const std::vector<LayoutId> live_ids = build(live);
  live.compute(live_ids[0], {640, 480});
  for (int round = 0; round < 200; ++round) {
    // Ranges from 1 to 59, which skips the root at index 0.
    const std::size_t target = 1 + next(static_cast<std::uint32_t>(specs.size() - 1));
    if (next(2) == 0) {
      specs[target].style = random_style();
      live.set_style(live_ids[target], specs[target].style);
    } else {
      // The new content is always a size, so a node that started without content can gain one here
      // but does not lose it again.
      specs[target].content =
          ContentSize{static_cast<float>(next(80)), static_cast<float>(next(30))};
      live.set_content(live_ids[target], specs[target].content);
    }
    // Computed after each single edit, so the caches left by earlier rounds are what the next edit
    // has to invalidate.
    live.compute(live_ids[0], {640, 480});
    LayoutTree fresh;
    const std::vector<LayoutId> fresh_ids = build(fresh);
    fresh.compute(fresh_ids[0], {640, 480});
    for (std::size_t i = 0; i < specs.size(); ++i) {
      const NodeLayout& a = live.layout(live_ids[i]);
      const NodeLayout& b = fresh.layout(fresh_ids[i]);
      // Exact equality, not a tolerance: a cached result should be the very number a fresh layout
      // gives. A NaN in either tree also fails, since it equals nothing.
      ASSERT_TRUE(a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height)
          << "round " << round << " node " << i << ": " << a.x << "," << a.y << " " << a.width
          << "x" << a.height << " vs " << b.x << "," << b.y << " " << b.width << "x" << b.height;
    }
  }
}

}  // namespace
}  // namespace engine::ui

namespace engine::ui {
namespace {

// A wrapping row inside another box: sized like CSS fit-content, min(max-content, max(min-content,
// available)), and with its widest item as its min-content size.
TEST(LayoutTree, WrappingRowsAreFitContentSized) {
  const Node item{.width = px(50), .height = px(10)};
  const Node wide{.width = px(80), .height = px(10)};
  const Node wrapping_row{.flex_wrap = FlexWrap::Wrap};

  // Items that would fill 230 px in a 200 px column: the row takes all 200 px whatever the
  // column's alignment, and wraps the last item.
  for (AlignItems align : {AlignItems::Start, AlignItems::Center, AlignItems::End}) {
    Tree t;
    const LayoutId column =
        t.add(kNoLayoutId,
              {.flex_direction = FlexDirection::Column, .align_items = align, .width = px(200)});
    // By the formula above: max-content is 3 x 50 + 80 = 230, min-content is the 80 px item and
    // 200 px are available, so min(230, max(80, 200)) = 200.
    const LayoutId row = t.add(column, wrapping_row);
    const std::vector<LayoutId> items{t.add(row, item), t.add(row, item), t.add(row, item),
                                      t.add(row, wide)};
    t.tree.compute(column, {800, 600});
    const Rect got = t.rect(row);
    EXPECT_NEAR(got.x, 0, 0.01f) << int(align);
    EXPECT_NEAR(got.width, 200, 0.01f) << int(align);
    // Two lines of 10 px. The first holds three items, 150 px, and the 80 px item no longer fits
    // beside them.
    EXPECT_NEAR(got.height, 20, 0.01f) << int(align);
    EXPECT_NEAR(t.rect(items[3]).y, 10, 0.01f) << int(align);
  }

  // Five 50 px items in a 170 px row beside a fixed 20 px sibling: the wrapping row shrinks to
  // 150 px (its min-content is one item), holds three items a line, and the sibling stays inside.
  Tree t;
  const LayoutId parent = t.add(kNoLayoutId, {.width = px(170)});
  const LayoutId row = t.add(parent, wrapping_row);
  std::vector<LayoutId> items;
  for (int i = 0; i < 5; ++i) items.push_back(t.add(row, item));
  // With flex_shrink 0 the sibling keeps its 20 px, so the wrapping row alone gives way, from the
  // 250 px its items want to 170 - 20 = 150.
  const LayoutId sibling = t.add(parent, {.width = px(20), .height = px(10), .flex_shrink = 0});
  t.tree.compute(parent, {800, 600});
  const Rect got = t.rect(row);
  EXPECT_NEAR(got.width, 150, 0.01f);
  EXPECT_NEAR(got.height, 20, 0.01f);
  // Three items fill the 150 px exactly, so the fourth starts the second line at the left edge.
  EXPECT_NEAR(t.rect(items[3]).x, 0, 0.01f);
  EXPECT_NEAR(t.rect(items[3]).y, 10, 0.01f);
  EXPECT_NEAR(t.rect(sibling).x, 150, 0.01f);
}

// Cases where this layout once differed from a browser's; the numbers are the browser's for the
// same CSS (box-sizing: border-box, every box a flex container, and align-content: flex-start,
// the only packing of wrapped lines this layout has) in an 800x600 viewport.
TEST(LayoutTree, AgreesWithTheBrowserWhereItOnceDiffered) {
  struct Case {
    const char* name;
    Node root;
    std::vector<Node> children;
    std::vector<Rect> expected;  // the root, then each child, in window coordinates
  };
  // Pins a root to the window's origin. Being absolute with auto sizes, it is sized by its content
  // or its min size, not by the viewport.
  const Node abs{.position_type = PositionType::Absolute, .left = px(0), .top = px(0)};
  auto with = [](Node n, auto change) {
    change(n);
    return n;
  };
  // Shared by the wrapping case, which changes single fields in copies of it.
  const Node cell{.width = px(80), .height = px(30)};
  // Percent in a column sized by content: the 200 px child sets the width first, then 50% of it
  // gives 100. Min size and flex base: both children start from 0 and would get 50 each, but the
  // first is raised to its min of 60 and leaves 40. Had the min counted as its base, the split
  // would be 80 and 20.
  const std::vector<Case> cases = {
      {"percent width of a node sized by its min width; a percent height stays auto",
       with(abs, [](Node& n) { n.min_width = px(300), n.min_height = px(200); }),
       {{.width = percent(50), .height = percent(50)}},
       {{0, 0, 300, 200}, {0, 0, 150, 0}}},
      {"percent width of a column sized by its content",
       with(abs, [](Node& n) { n.flex_direction = FlexDirection::Column; }),
       {{.width = px(200), .height = px(40)}, {.width = percent(50), .height = px(20)}},
       {{0, 0, 200, 60}, {0, 0, 200, 40}, {0, 40, 100, 20}}},
      {"own min size is not part of the flex base size",
       with(abs, [](Node& n) { n.width = px(100), n.height = px(10); }),
       {{.min_width = px(60), .flex_grow = 1}, {.flex_grow = 1}},
       {{0, 0, 100, 10}, {0, 0, 60, 10}, {60, 0, 40, 10}}},
      {"space-around that overflows starts at the start",
       with(abs,
            [](Node& n) {
              // Two 80 px items overflow 100 px by 60. Sharing out that negative space would put
              // the first at -15, so the items are packed from 0 instead.
              n.justify_content = JustifyContent::SpaceAround, n.width = px(100), n.height = px(10);
            }),
       {{.width = px(80), .flex_shrink = 0}, {.width = px(80), .flex_shrink = 0}},
       {{0, 0, 100, 10}, {0, 0, 80, 10}, {80, 0, 80, 10}}},
      {"space-around with one item centres it",
       with(abs,
            [](Node& n) {
              // The 60 px left over go half to each side of the single item, which puts it at 30.
              n.justify_content = JustifyContent::SpaceAround, n.width = px(100), n.height = px(10);
            }),
       {{.width = px(40)}},
       {{0, 0, 100, 10}, {30, 0, 40, 10}}},
      {"a root anchored to the bottom-right corner, with margins",
       {.position_type = PositionType::Absolute,
        .margin = UiRect::all(px(5)),
        .width = px(100),
        .height = px(50),
        .right = px(10),
        .bottom = px(20)},
       {},
       {{685, 525, 100, 50}}},
      {"wrapped lines packed at the start, the last item growing on its own line",
       with(abs,
            [](Node& n) {
              // The padding leaves 240 px. Two cells and a gap take 170, and a third would need
              // 260, so each line holds two. The lines are 30, 30 and 40 high, and with two gaps
              // of 10 and the padding the root comes to 130. The last cell, alone on its line,
              // grows to 240.
              n.flex_wrap = FlexWrap::Wrap, n.row_gap = 10, n.column_gap = 10,
              n.padding = UiRect::all(px(5)), n.width = px(250);
            }),
       {cell, cell, cell, with(cell, [](Node& n) { n.height = px(20); }),
        with(cell, [](Node& n) { n.height = px(40), n.flex_grow = 1; })},
       {{0, 0, 250, 130},
        {5, 5, 80, 30},
        {95, 5, 80, 30},
        {5, 45, 80, 30},
        {95, 45, 80, 20},
        {5, 85, 240, 40}}},
      {"wrapped lines keep their own cross size in a taller container",
       with(abs,
            [](Node& n) { n.flex_wrap = FlexWrap::Wrap, n.width = px(200), n.height = px(200); }),
       {{.width = px(120)}, {.width = px(120), .height = px(30)}},
       {{0, 0, 200, 200}, {0, 0, 120, 0}, {0, 0, 120, 30}}},
  };
  for (const Case& c : cases) {
    Tree t;
    const LayoutId root = t.add(kNoLayoutId, c.root);
    // The root goes first, so the ids line up with the expected rectangles.
    std::vector<LayoutId> ids{root};
    for (const Node& child : c.children) ids.push_back(t.add(root, child));
    // The viewport size matters for the root anchored at the bottom right: 800 - 10 - 5 - 100 =
    // 685 and 600 - 20 - 5 - 50 = 525, with the margin added to each inset.
    t.tree.compute(root, {800, 600});
    for (std::size_t i = 0; i < ids.size(); ++i) {
      // Window coordinates, so a child's rectangle includes the root's own position. In the last
      // case both children are at y = 0: the first has no height and no content, so its line is 0
      // high and the second line starts at the same place.
      const Rect got = t.rect(ids[i]);
      const Rect& e = c.expected[i];
      EXPECT_NEAR(got.x, e.x, 0.01f) << c.name << " #" << i;
      EXPECT_NEAR(got.y, e.y, 0.01f) << c.name << " #" << i;
      EXPECT_NEAR(got.width, e.width, 0.01f) << c.name << " #" << i;
      EXPECT_NEAR(got.height, e.height, 0.01f) << c.name << " #" << i;
    }
  }
}

}  // namespace
}  // namespace engine::ui
