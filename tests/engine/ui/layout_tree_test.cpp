#include "engine/ui/layout_tree.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string_view>

namespace engine::ui {
namespace {

// Text leaves measure like a face whose every advance is half an em, with line height 1.2; an
// empty text has no line.
ContentSize text(std::string_view s, float font_size) {
  if (s.empty()) return {};
  return {0.5f * font_size * static_cast<float>(s.size()), 1.2f * font_size};
}

struct Rect {
  float x, y, width, height;
};

class Tree {
 public:
  LayoutId add(LayoutId parent, const Node& style, std::optional<ContentSize> content = {}) {
    LayoutId id = tree.add(style, content);
    if (parent != kNoLayoutId) tree.append_child(parent, id);
    return id;
  }
  // Position in window coordinates.
  Rect rect(LayoutId id) const {
    const NodeLayout& own = tree.layout(id);
    Rect r{own.x, own.y, own.width, own.height};
    for (LayoutId p = tree.parent(id); p != kNoLayoutId; p = tree.parent(p)) {
      r.x += tree.layout(p).x;
      r.y += tree.layout(p).y;
    }
    return r;
  }
  LayoutTree tree;
};

struct Expected {
  const char* name;
  LayoutId id;
  Rect rect;
};

void expect_rects(const Tree& tree, std::initializer_list<Expected> table) {
  for (const Expected& e : table) {
    const Rect got = tree.rect(e.id);
    EXPECT_NEAR(got.x, e.rect.x, 0.01f) << e.name;
    EXPECT_NEAR(got.y, e.rect.y, 0.01f) << e.name;
    EXPECT_NEAR(got.width, e.rect.width, 0.01f) << e.name;
    EXPECT_NEAR(got.height, e.rect.height, 0.01f) << e.name;
  }
}

const Node kMenuRoot{.flex_direction = FlexDirection::Row,
                     .justify_content = JustifyContent::Center,
                     .align_items = AlignItems::Center,
                     .width = percent(100),
                     .height = percent(100)};

Node panel(float width) {
  return {.position_type = PositionType::Absolute,
          .flex_direction = FlexDirection::Column,
          .align_items = AlignItems::Center,
          .row_gap = 16,
          .padding = UiRect::all(px(32)),
          .width = px(width)};
}

Node bottom_margin(float m) {
  return {.margin = UiRect::px(0, 0, 0, m)};
}

Node centred_button(Val width, float height, float border = 0) {
  return {.justify_content = JustifyContent::Center,
          .align_items = AlignItems::Center,
          .border = UiRect::all(px(border)),
          .width = width,
          .height = px(height)};
}

// The main menu's connect panel beside its settings card, both absolutely placed in a
// 1280x720 root that centres them, checked against the boxes a browser computes for the same
// CSS (box-sizing: border-box).
TEST(LayoutTree, MainMenuPanelsMatchBrowserBoxes) {
  Tree t;
  const LayoutId root = t.add(kNoLayoutId, kMenuRoot);

  // Connect panel.
  const LayoutId connect = t.add(root, panel(420));
  const LayoutId title = t.add(connect, bottom_margin(2), text("Quarvel", 34));
  const LayoutId version = t.add(connect, bottom_margin(4), text("unknown", 11));
  const LayoutId hint =
      t.add(connect, bottom_margin(8), text("Select a server or enter an address", 13));
  const LayoutId section = t.add(connect, {.flex_direction = FlexDirection::Column,
                                           .row_gap = 4,
                                           .margin = UiRect::px(0, 0, 0, 16),
                                           .width = percent(100)});
  const LayoutId header = t.add(section, {.justify_content = JustifyContent::SpaceBetween,
                                          .align_items = AlignItems::Center,
                                          .margin = UiRect::px(0, 0, 0, 4),
                                          .width = percent(100)});
  const LayoutId servers = t.add(header, {.margin = UiRect::px(4, 0, 0, 0)}, text("Servers", 13));
  const LayoutId refresh = t.add(header, centred_button(px(28), 28));
  const LayoutId glyph = t.add(refresh, {}, text("x", 16));
  const LayoutId list = t.add(section, {.flex_direction = FlexDirection::Column,
                                        .row_gap = 4,
                                        .padding = UiRect::all(px(4)),
                                        .width = percent(100),
                                        .height = px(120),
                                        .overflow = Overflow::clip_y()});
  LayoutId rows[3], names[3], players[3], pings[3];
  for (int i = 0; i < 3; ++i) {
    rows[i] = t.add(list, {.align_items = AlignItems::Center,
                           .column_gap = 8,
                           .padding = UiRect::px(8, 8, 0, 0),
                           .width = percent(100),
                           .height = px(36)});
    names[i] = t.add(rows[i], {.flex_grow = 1}, text("Loading...", 13));
    players[i] = t.add(rows[i], {.width = px(40)}, text("-/-", 13));
    pings[i] = t.add(rows[i], {.width = px(45)}, text("-", 13));
  }
  LayoutId groups[2], labels[2], fields[2], field_texts[2];
  for (int i = 0; i < 2; ++i) {
    groups[i] = t.add(
        connect, {.flex_direction = FlexDirection::Column, .row_gap = 6, .width = percent(100)});
    labels[i] = t.add(groups[i], {.margin = UiRect::px(4, 0, 0, 0)},
                      text(i == 0 ? "Username" : "Server Address", 13));
    fields[i] = t.add(groups[i], {.align_items = AlignItems::Center,
                                  .padding = UiRect::px(14, 14, 0, 0),
                                  .width = percent(100),
                                  .height = px(44)});
    field_texts[i] = t.add(fields[i], {}, text("", 17));
  }
  const LayoutId error = t.add(connect, {.min_height = px(18)}, text("", 13));
  Node connect_style = centred_button(percent(100), 50, 2);
  connect_style.margin = UiRect::px(0, 0, 8, 0);
  const LayoutId connect_button = t.add(connect, connect_style);
  const LayoutId connect_label = t.add(connect_button, {}, text("Connect", 17));
  const LayoutId settings_button = t.add(connect, centred_button(percent(100), 50, 2));
  const LayoutId settings_label = t.add(settings_button, {}, text("Settings", 17));

  // Settings card.
  const LayoutId card = t.add(root, panel(380));
  const LayoutId card_title = t.add(card, bottom_margin(24), text("Settings", 34));
  const Node row{.justify_content = JustifyContent::SpaceBetween,
                 .align_items = AlignItems::Center,
                 .padding = UiRect::px(0, 0, 8, 8),
                 .width = percent(100)};
  const Node group{.align_items = AlignItems::Center, .column_gap = 8};
  auto stepper_row = [&](const char* label, const char* value, float value_width) {
    const LayoutId r = t.add(card, row);
    t.add(r, {}, text(label, 17));
    const LayoutId g = t.add(r, group);
    const LayoutId minus = t.add(g, centred_button(px(36), 36));
    t.add(minus, {.width = px(20), .height = px(20)});
    const LayoutId value_box =
        t.add(g, {.justify_content = JustifyContent::Center, .width = px(value_width)});
    const LayoutId value_text = t.add(value_box, {}, text(value, 17));
    const LayoutId plus = t.add(g, centred_button(px(36), 36));
    t.add(plus, {.width = px(20), .height = px(20)});
    return std::tuple{r, g, value_box, value_text, plus};
  };
  auto cycle_row = [&](const char* label, const char* value, float width) {
    const LayoutId r = t.add(card, row);
    t.add(r, {}, text(label, 17));
    const LayoutId button = t.add(r, centred_button(px(width), 36));
    const LayoutId value_text = t.add(button, {}, text(value, 17));
    return std::tuple{r, button, value_text};
  };
  const auto [fov_row, fov_group, fov_box, fov_text, fov_plus] =
      stepper_row("Field of View", "70", 44);
  const LayoutId vsync_row = t.add(card, row);
  const LayoutId vsync_label = t.add(vsync_row, {}, text("VSync", 17));
  const LayoutId vsync_group = t.add(vsync_row, group);
  const LayoutId vsync_button = t.add(vsync_group, centred_button(px(24), 24));
  const LayoutId vsync_icon = t.add(vsync_button, {.width = px(18), .height = px(18)});
  stepper_row("Audio Volume", "50%", 44);
  const auto [distance_row, distance_group, distance_box, distance_text, distance_plus] =
      stepper_row("Render Distance", "1000", 50);
  cycle_row("Collision Sounds", "On", 80);
  cycle_row("Shadows", "On", 80);
  cycle_row("Volumetric Lighting", "On", 80);
  const auto [exposure_row, exposure_button, exposure_text] =
      cycle_row("Exposure Mode", "Normal", 100);
  cycle_row("Anisotropic Filtering", "16x", 80);
  const auto [last_row, last_button, last_text] = cycle_row("Discord RPC", "On", 80);
  const LayoutId separator =
      t.add(card, {.margin = UiRect::px(0, 0, 8, 8), .width = percent(100), .height = px(1)});
  const LayoutId clear = t.add(card, centred_button(percent(100), 50));
  const LayoutId clear_text = t.add(clear, {}, text("Clear Asset Cache", 17));
  Node back_style = centred_button(percent(100), 50, 2);
  back_style.margin = UiRect::px(0, 0, 8, 0);
  const LayoutId back = t.add(card, back_style);

  t.tree.compute(root, {1280, 720});

  // Worked out by hand from the CSS flexbox rules: the panels are centred by the root's
  // justify/align as lone absolute children; the three 36 px server rows do not fit the 112 px
  // content box of the 120 px list (3 * 36 + 2 * 4 = 116) and shrink alike to 34.667 (flex-shrink
  // 1, their content minimum is 15.6); the row names grow over the free width; empty texts are
  // 0x0, so the error line is its 18 px minimum; the 969.8 px settings card overflows the
  // 720 px window equally above and below.
  expect_rects(t, {
                      {"root", root, {0, 0, 1280, 720}},
                      {"connect panel", connect, {430, 7.6f, 420, 704.8f}},
                      {"title", title, {580.5f, 39.6f, 119, 40.8f}},
                      {"version", version, {620.75f, 98.4f, 38.5f, 13.2f}},
                      {"hint", hint, {526.25f, 131.6f, 227.5f, 15.6f}},
                      {"server section", section, {462, 171.2f, 356, 156}},
                      {"section header", header, {462, 171.2f, 356, 28}},
                      {"Servers label", servers, {466, 177.4f, 45.5f, 15.6f}},
                      {"refresh button", refresh, {790, 171.2f, 28, 28}},
                      {"refresh glyph", glyph, {800, 175.6f, 8, 19.2f}},
                      {"server list", list, {462, 207.2f, 356, 120}},
                      {"row 0", rows[0], {466, 211.2f, 348, 34.6667f}},
                      {"row 1", rows[1], {466, 249.8667f, 348, 34.6667f}},
                      {"row 2", rows[2], {466, 288.5333f, 348, 34.6667f}},
                      {"row 0 name", names[0], {474, 220.7333f, 231, 15.6f}},
                      {"row 0 players", players[0], {713, 220.7333f, 40, 15.6f}},
                      {"row 2 ping", pings[2], {761, 298.0667f, 45, 15.6f}},
                      {"user-name group", groups[0], {462, 359.2f, 356, 65.6f}},
                      {"user-name label", labels[0], {466, 359.2f, 352, 15.6f}},
                      {"user-name field", fields[0], {462, 380.8f, 356, 44}},
                      {"user-name text", field_texts[0], {476, 402.8f, 0, 0}},
                      {"address group", groups[1], {462, 440.8f, 356, 65.6f}},
                      {"address field", fields[1], {462, 462.4f, 356, 44}},
                      {"address text", field_texts[1], {476, 484.4f, 0, 0}},
                      {"error line", error, {640, 522.4f, 0, 18}},
                      {"Connect button", connect_button, {462, 564.4f, 356, 50}},
                      {"Connect label", connect_label, {610.25f, 579.2f, 59.5f, 20.4f}},
                      {"Settings button", settings_button, {462, 630.4f, 356, 50}},
                      {"Settings label", settings_label, {606, 645.2f, 68, 20.4f}},

                      {"settings card", card, {450, -124.9f, 380, 969.8f}},
                      {"card title", card_title, {572, -92.9f, 136, 40.8f}},
                      {"FOV row", fov_row, {482, -12.1f, 316, 52}},
                      {"FOV group", fov_group, {666, -4.1f, 132, 36}},
                      {"FOV value box", fov_box, {710, 3.7f, 44, 20.4f}},
                      {"FOV value", fov_text, {723.5f, 3.7f, 17, 20.4f}},
                      {"FOV plus", fov_plus, {762, -4.1f, 36, 36}},
                      {"VSync row", vsync_row, {482, 55.9f, 316, 40}},
                      {"VSync label", vsync_label, {482, 65.7f, 42.5f, 20.4f}},
                      {"VSync group", vsync_group, {774, 63.9f, 24, 24}},
                      {"VSync icon", vsync_icon, {777, 66.9f, 18, 18}},
                      {"distance group", distance_group, {660, 187.9f, 138, 36}},
                      {"distance value", distance_text, {712, 195.7f, 34, 20.4f}},
                      {"exposure row", exposure_row, {482, 451.9f, 316, 52}},
                      {"exposure button", exposure_button, {698, 459.9f, 100, 36}},
                      {"exposure value", exposure_text, {722.5f, 467.7f, 51, 20.4f}},
                      {"last row", last_row, {482, 587.9f, 316, 52}},
                      {"last button", last_button, {718, 595.9f, 80, 36}},
                      {"separator", separator, {482, 663.9f, 316, 1}},
                      {"clear button", clear, {482, 688.9f, 316, 50}},
                      {"clear text", clear_text, {567.75f, 703.7f, 144.5f, 20.4f}},
                      {"back button", back, {482, 762.9f, 316, 50}},
                  });
}

}  // namespace
}  // namespace engine::ui

namespace engine::ui {
namespace {

struct FlexCase {
  const char* name;
  Node container;
  std::vector<std::pair<Node, std::optional<ContentSize>>> children;
  std::vector<Rect> expected;  // relative to the 300x200 container
};

TEST(LayoutTree, FlexRulesInARow) {
  const Node row{.width = px(300), .height = px(200)};
  auto with = [](Node n, auto change) {
    change(n);
    return n;
  };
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
              n.justify_content = JustifyContent::Center;
              n.align_items = AlignItems::End;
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
    LayoutTree tree;
    const LayoutId container = tree.add(c.container);
    std::vector<LayoutId> ids;
    for (const auto& [style, content] : c.children) {
      ids.push_back(tree.add(style, content));
      tree.append_child(container, ids.back());
    }
    tree.compute(container, {1000, 1000});
    for (std::size_t i = 0; i < ids.size(); ++i) {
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
        labels.push_back(label);
      }
    }
  }
  LayoutTree tree;
  LayoutId root;
  std::vector<LayoutId> labels;
};

void expect_same_layout(const LayoutTree& a, const LayoutTree& b, LayoutId id_a, LayoutId id_b) {
  const NodeLayout& la = a.layout(id_a);
  const NodeLayout& lb = b.layout(id_b);
  ASSERT_FLOAT_EQ(la.x, lb.x);
  ASSERT_FLOAT_EQ(la.y, lb.y);
  ASSERT_FLOAT_EQ(la.width, lb.width);
  ASSERT_FLOAT_EQ(la.height, lb.height);
  ASSERT_EQ(a.children(id_a).size(), b.children(id_b).size());
  for (std::size_t i = 0; i < a.children(id_a).size(); ++i)
    expect_same_layout(a, b, a.children(id_a)[i], b.children(id_b)[i]);
}

TEST(LayoutTree, IncrementalLayoutMatchesFullLayout) {
  Grid changed(10, 20);
  changed.tree.compute(changed.root, {800, 600});
  const std::size_t full = changed.tree.last_computed_nodes();
  changed.tree.compute(changed.root, {800, 600});
  EXPECT_EQ(changed.tree.last_computed_nodes(), 0u) << "nothing changed";

  // One label grows: its line is laid out again, the other lines come from the cache.
  changed.tree.set_content(changed.labels[55], ContentSize{90, 30});
  changed.tree.compute(changed.root, {800, 600});
  EXPECT_LT(changed.tree.last_computed_nodes() * 10, full);

  // A subtree hidden and shown again gets its layout back.
  const LayoutId button = changed.tree.parent(changed.labels[7]);
  Node hidden = changed.tree.style(button);
  hidden.display = Display::None;
  changed.tree.set_style(button, hidden);
  changed.tree.compute(changed.root, {800, 600});
  EXPECT_EQ(changed.tree.layout(changed.labels[7]).width, 0.0f);
  hidden.display = Display::Flex;
  changed.tree.set_style(button, hidden);
  changed.tree.compute(changed.root, {800, 600});

  Grid fresh(10, 20);
  fresh.tree.set_content(fresh.labels[55], ContentSize{90, 30});
  fresh.tree.compute(fresh.root, {800, 600});
  expect_same_layout(changed.tree, fresh.tree, changed.root, fresh.root);

  // A new viewport lays everything out again.
  changed.tree.compute(changed.root, {1024, 768});
  EXPECT_GT(changed.tree.layout(changed.tree.parent(changed.labels[0])).width, 90.0f);
}

}  // namespace
}  // namespace engine::ui

namespace engine::ui {
namespace {

// Random edits of a random tree: after each, the cached layout must equal a layout of a copy
// built from scratch. Catches stale cache entries that the hand-made cases miss.
TEST(LayoutTree, RandomEditsMatchLayoutFromScratch) {
  std::uint32_t seed = 12345;
  auto next = [&](std::uint32_t bound) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % bound;
  };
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
  struct Spec {
    Node style;
    std::optional<ContentSize> content;
    int parent;
  };
  std::vector<Spec> specs;
  specs.push_back({Node{.width = px(640), .height = px(480)}, std::nullopt, -1});
  for (int i = 1; i < 60; ++i) {
    std::optional<ContentSize> content;
    if (next(3) == 0)
      content = ContentSize{static_cast<float>(next(80)), static_cast<float>(next(30))};
    specs.push_back(
        {random_style(), content, static_cast<int>(next(static_cast<std::uint32_t>(i)))});
  }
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
    const std::size_t target = 1 + next(static_cast<std::uint32_t>(specs.size() - 1));
    if (next(2) == 0) {
      specs[target].style = random_style();
      live.set_style(live_ids[target], specs[target].style);
    } else {
      specs[target].content =
          ContentSize{static_cast<float>(next(80)), static_cast<float>(next(30))};
      live.set_content(live_ids[target], specs[target].content);
    }
    live.compute(live_ids[0], {640, 480});
    LayoutTree fresh;
    const std::vector<LayoutId> fresh_ids = build(fresh);
    fresh.compute(fresh_ids[0], {640, 480});
    for (std::size_t i = 0; i < specs.size(); ++i) {
      const NodeLayout& a = live.layout(live_ids[i]);
      const NodeLayout& b = fresh.layout(fresh_ids[i]);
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

// Cases where this layout once differed from a browser's; the numbers are the browser's for the
// same CSS (box-sizing: border-box, every box a flex container) in an 800x600 viewport.
TEST(LayoutTree, AgreesWithTheBrowserWhereItOnceDiffered) {
  struct Case {
    const char* name;
    Node root;
    std::vector<Node> children;
    std::vector<Rect> expected;  // the root, then each child, in window coordinates
  };
  const Node abs{.position_type = PositionType::Absolute, .left = px(0), .top = px(0)};
  auto with = [](Node n, auto change) {
    change(n);
    return n;
  };
  const Node cell{.width = px(80), .height = px(30)};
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
              n.justify_content = JustifyContent::SpaceAround, n.width = px(100), n.height = px(10);
            }),
       {{.width = px(80), .flex_shrink = 0}, {.width = px(80), .flex_shrink = 0}},
       {{0, 0, 100, 10}, {0, 0, 80, 10}, {80, 0, 80, 10}}},
      {"space-around with one item centres it",
       with(abs,
            [](Node& n) {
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
    std::vector<LayoutId> ids{root};
    for (const Node& child : c.children) ids.push_back(t.add(root, child));
    t.tree.compute(root, {800, 600});
    for (std::size_t i = 0; i < ids.size(); ++i) {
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
