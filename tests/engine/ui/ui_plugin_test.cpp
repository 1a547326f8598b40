/*
 * Runs the UI plugin in a headless app and checks what a frame leaves behind: computed boxes,
 * stacking order, interaction states, scroll offsets and the 2D draw list. Most tests share one
 * fixture that spawns a small node tree, writes the pointer, runs one update and then reads the
 * results, so an edit counts only once a frame has followed it. Edits can also be queued to run
 * from a system inside that frame. The layout tests that compare against a fresh build create apps
 * of their own, one edited step by step and one built anew after each edit.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "engine/render/draw2d.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/ui/viewport.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "tests/support/harness/harness.hpp"

namespace engine::ui {
namespace {

using render::Visibility;

// An absolutely positioned node takes no room among its siblings, so boxes can overlap at will.
// The offsets count from the parent: a box at (0, 0) inside one at (300, 400) covers the window
// from (300, 400).
Node box(float left, float top, float width, float height) {
  return {.position_type = PositionType::Absolute,
          .width = px(width),
          .height = px(height),
          .left = px(left),
          .top = px(top)};
}

// Percentages of a root resolve against the logical viewport, so this is 800 x 600 in the
// fixture's default setup.
const Node kFullRoot{.width = percent(100), .height = percent(100)};

// Edits made from inside a system of the frame, as game code makes them.
struct PendingEdits {
  // Run in the order they were queued, once each.
  std::vector<std::function<void(World&)>> edits;
};
void apply_pending_edits(World& world) {
  // The list is moved out before anything runs, so an edit that queues another one does not grow
  // the vector being walked; the new one waits for the next frame.
  auto edits = std::move(world.resource_mut<PendingEdits>()->edits);
  for (auto& edit : edits) edit(world);
}

class UiTest : public ::testing::Test {
 protected:
  // The resource must exist before the first update, because the edit system dereferences it every
  // frame. The viewport is set by hand since the fixture has no window; a test with another size
  // overwrites it before its frame.
  UiTest() {
    app.add_plugins(UiPlugin{});
    app.init_resource<PendingEdits>();
    app.add_systems(Update, system<apply_pending_edits>());
    world().resource_mut<UiViewport>()->physical_size = {800, 600};
  }
  World& world() { return app.world(); }

  // A null parent, written {}, makes a root. Siblings are laid out and stacked in the order of
  // these calls unless a z-index says otherwise, so the order of spawns in a test matters.
  template <class... C>
  Entity spawn(Entity parent, const Node& node, C... components) {
    const Entity e = world().spawn(node, std::move(components)...);
    if (!parent.is_null()) world().set_parent(e, parent);
    return e;
  }
  // Adds the Interaction at once, so its state can be read even before a frame has run.
  template <class... C>
  Entity button(Entity parent, const Node& node, C... components) {
    return spawn(parent, node, Button{}, Interaction{}, std::move(components)...);
  }
  // The whole pointer is replaced each time: a press or a wheel turn lasts for one frame unless
  // the next call passes it again, and a call without arguments takes the cursor out of the
  // window.
  void frame(std::optional<glm::vec2> cursor = std::nullopt, bool pressed = false,
             float wheel = 0.0f) {
    *world().resource_mut<UiPointer>() = UiPointer{cursor, pressed, wheel};
    app.update();
  }
  // A missing node fails the test but lets it go on with a default one. An ASSERT cannot be used
  // in a function that returns a value, and the fallback is static because a reference to it is
  // returned.
  const ComputedNode& computed(Entity e) {
    const ComputedNode* node = world().get<ComputedNode>(e);
    EXPECT_NE(node, nullptr);
    static const ComputedNode kMissing;
    return node ? *node : kMissing;
  }
  // Takes effect in the Update of the next frame, not at this call; what the change captures by
  // reference must live until then.
  void edit(std::function<void(World&)> change) {
    world().resource_mut<PendingEdits>()->edits.push_back(std::move(change));
  }
  // The entity must have an Interaction; there is no null check.
  InteractionState state(Entity e) { return world().get<Interaction>(e)->state; }

  test::HeadlessApp app = test::headless_app();
};

TEST_F(UiTest, HiddenNodesKeepTheirSpaceAndHideInheritingChildren) {
  const Entity root = spawn(
      {}, {.flex_direction = FlexDirection::Column, .width = percent(100), .height = percent(100)});
  const Node item{.width = px(100), .height = px(50)};
  const Entity first = spawn(root, item);
  const Entity hidden = spawn(root, item, Visibility::Hidden);
  const Entity last = spawn(root, item);
  // Both children sit in the hidden node and differ only in their visibility: this one has none of
  // its own, the next asks to be visible.
  const Entity inherits = spawn(hidden, {.width = px(10), .height = px(10)});
  const Entity own = spawn(hidden, {.width = px(10), .height = px(10)}, Visibility::Visible);
  const Entity gone = spawn(root, {.display = Display::None, .height = px(50)});
  frame();

  // Two items of 50 px come before it, the hidden one included; had that given up its space, y
  // would be 50.
  EXPECT_EQ(computed(last).position, glm::vec2(0, 100));
  EXPECT_TRUE(computed(first).visible);
  EXPECT_FALSE(computed(hidden).visible);
  EXPECT_FALSE(computed(inherits).visible);
  EXPECT_TRUE(computed(own).visible);
  // The hidden parent starts at y = 50 and its children run in a row, so this one follows its 10
  // px wide sibling even though that is not drawn.
  EXPECT_EQ(computed(own).position, glm::vec2(10, 50));
  EXPECT_FALSE(computed(gone).visible);

  // Showing it again changes visibility only, not the layout.
  world().insert(hidden, Visibility::Inherited);
  // The last item must still be at y = 100 after this frame, as the hidden node had its room all
  // along.
  frame();
  EXPECT_TRUE(computed(inherits).visible);
  EXPECT_EQ(computed(last).position, glm::vec2(0, 100));
}

TEST_F(UiTest, RootsOfEqualStackingDrawInSpawnOrder) {
  // Spawned first only to be removed, so that its id and its place in storage become free.
  const Entity gone = spawn({}, box(0, 0, 10, 10));
  const Entity first = spawn({}, box(0, 0, 10, 10));
  const Entity second = spawn({}, box(0, 0, 10, 10));
  frame();
  // Despawning moves the last root into the hole in storage, and the freed id comes back for
  // the newest root: neither storage nor ids follow spawn order any more.
  world().despawn(gone);
  const Entity newest = spawn({}, box(0, 0, 10, 10));
  // Guards the setup: if the id were not reused, the test would pass without trying the case it is
  // about.
  ASSERT_EQ(newest.index, gone.index);
  const Entity lifted = spawn({}, box(0, 0, 10, 10), GlobalZIndex{1});
  const Entity lowered = spawn({}, box(0, 0, 10, 10), GlobalZIndex{-1});
  frame();
  // Back to front: the global z-index -1, then the three roots at 0 by age, then 1. Sorting by id
  // would put the newest root before the first.
  EXPECT_EQ(world().resource<UiStack>().entities,
            (std::vector<Entity>{lowered, first, second, newest, lifted}));
}

// A menu root raised with its own z-index stays above a label root spawned after it (a name
// label of a player who joins later), and a global z-index still outranks it.
TEST_F(UiTest, ARootsOwnZIndexOrdersItAmongTheRoots) {
  const Entity menu = spawn({}, box(0, 0, 10, 10), ZIndex{100});
  const Entity above_all = spawn({}, box(0, 0, 10, 10), GlobalZIndex{1});
  const Entity lowered = spawn({}, box(0, 0, 10, 10), ZIndex{-1});
  const Entity label = spawn({}, box(0, 0, 10, 10));
  frame();
  // Global z-index is compared before z-index, so 1 in the former beats 100 in the latter. Among
  // the roots with global 0 the order is -1, 0, 100, although the menu was spawned before the
  // label.
  EXPECT_EQ(world().resource<UiStack>().entities,
            (std::vector<Entity>{lowered, label, menu, above_all}));
}

TEST_F(UiTest, TreeChangesAtRunTimeAreLaidOut) {
  const Entity root = spawn(
      {}, {.flex_direction = FlexDirection::Column, .width = percent(100), .height = percent(100)});
  // Only the height is given; the width comes from stretching across the column.
  const Node item{.height = px(30)};
  const Entity a = spawn(root, item);
  const Entity b = spawn(root, item);
  const Entity b_child = spawn(b, {.width = px(5), .height = px(5)});
  frame();
  EXPECT_EQ(computed(b).position.y, 30);
  EXPECT_EQ(computed(b).size, glm::vec2(800, 30)) << "stretched across the column";

  const Entity c = spawn(root, item);  // appended at run time
  frame();
  // Two rows of 30 px lie above it. The 5 px child of the second row does not change that, since
  // the row's height is fixed.
  EXPECT_EQ(computed(c).position.y, 60);

  // Takes the child along; the row behind moves up from 60 to 30 and both removed entities must
  // leave the stack.
  world().despawn_recursive(b);
  frame();
  EXPECT_FALSE(world().is_alive(b_child));
  EXPECT_EQ(computed(c).position.y, 30);
  const auto& order = world().resource<UiStack>().entities;
  EXPECT_EQ(order, (std::vector<Entity>{root, a, c}));

  // A text node takes its text's size, and loses it with the text.
  const Entity label = spawn(root, {}, Text{"Label", {}, 20});
  frame();
  // One line of 20 * 1.2 = 24 px. The width is not checked here, as the column stretches the label
  // anyway.
  EXPECT_EQ(computed(label).size.y, 24);
  world().remove<Text>(label);
  frame();
  // Without a text there is no content height left, while the stretched width of 800 stays.
  EXPECT_EQ(computed(label).size, glm::vec2(800, 0));
  world().despawn(label);

  // A node moved under another parent follows it.
  world().set_parent(c, a);
  frame();
  // It leaves the column and starts at the corner of its new parent, which is the first row. That
  // row keeps its own 30 px because its height is set and not taken from the child.
  EXPECT_EQ(computed(c).position, glm::vec2(0, 0));
  EXPECT_EQ(computed(a).size.y, 30);
}

// Text edits lay out only what they move; the result must equal a UI built with the final texts.
TEST(UiLayout, TextEditsGiveTheSameNodesAsAFreshBuild) {
  // Returns the nodes in spawn order, 1 root and 4 rows of 7 nodes each, 29 in all, so that index
  // i means the same node in two apps. Labels are numbered by row: label 4 is the middle one of
  // the second row.
  auto build = [](test::HeadlessApp& app, const std::vector<std::string>& texts) {
    app.add_plugins(UiPlugin{});
    World& w = app.world();
    const Entity root = w.spawn(Node{.flex_direction = FlexDirection::Column,
                                     .row_gap = 3,
                                     .width = percent(100),
                                     .height = percent(100),
                                     .overflow = Overflow::clip_y()});
    std::vector<Entity> nodes{root}, labels;
    for (int r = 0; r < 4; ++r) {
      const Entity row = w.spawn(Node{.column_gap = 2});
      w.set_parent(row, root);
      nodes.push_back(row);
      for (int c = 0; c < 3; ++c) {
        const Entity button =
            w.spawn(Node{.padding = UiRect::all(px(3)), .flex_grow = 1}, Button{});
        w.set_parent(button, row);
        const Entity label = w.spawn(Node{}, Text{texts[std::size_t(r * 3 + c)], {}, 14});
        w.set_parent(label, button);
        nodes.insert(nodes.end(), {button, label});
        labels.push_back(label);
      }
    }
    return std::pair{nodes, labels};
  };
  // One text for each label, 4 rows of 3. It is the record of all edits so far, from which each
  // fresh UI is built.
  std::vector<std::string> texts(12, "x");
  auto live = test::headless_app();
  auto [live_nodes, labels] = build(live, texts);
  live.update();
  // Covers growing, shrinking, a second line, the last label and an empty text. Label 4 goes from
  // long back to short, and label 0 gains a line of 14 * 1.2 = 16.8 px before losing its text, so
  // stale widths or row heights would show.
  for (auto [index, text] :
       {std::pair{4, "a much longer label"}, {4, "y"}, {0, "two\nlines"}, {11, "end"}, {0, ""}}) {
    // The edits add up: the fresh build has to contain the earlier texts as well as this one, or
    // it would differ from the live UI for the wrong reason.
    texts[std::size_t(index)] = text;
    live.world().get_mut<Text>(labels[std::size_t(index)])->value = text;
    live.update();
    // A new app has no earlier layout to reuse, so its single update computes everything and gives
    // the reference.
    auto fresh = test::headless_app();
    auto [fresh_nodes, unused] = build(fresh, texts);
    fresh.update();
    // Every node is compared, not just the edited label, because a wider or taller label can move
    // its neighbours and the rows below. The first mismatch ends the test, as later steps build on
    // this state.
    for (std::size_t i = 0; i < live_nodes.size(); ++i)
      ASSERT_EQ(*live.world().get<ComputedNode>(live_nodes[i]),
                *fresh.world().get<ComputedNode>(fresh_nodes[i]))
          << "after setting label " << index << " to \"" << text << "\", node " << i;
  }
}

// Style edits that only resize lay out only their own root; hiding and clipping edits take a
// full pass. Either way the result must equal a UI built with the final styles.
TEST(UiLayout, StyleEditsGiveTheSameNodesAsAFreshBuild) {
  // Two roots: a column of bars (as a graph draws) and a clipped panel with a label.
  auto styles = std::vector<Node>{
      {.flex_direction = FlexDirection::Column, .row_gap = 2, .width = px(300)},
      {.align_items = AlignItems::End, .column_gap = 1, .height = px(40)},
      {.width = px(2), .height = px(1)},
      {.width = px(2), .height = px(10)},
      {.width = px(2), .height = px(40)},
      box(400, 100, 120, 60),
      {.padding = UiRect::all(px(4)), .width = px(200)},
  };
  // Index of each node's parent, -1 for a root. A parent must come before its children, since the
  // build looks it up among the nodes already spawned.
  const std::vector<int> parents = {-1, 0, 1, 1, 1, -1, 5};
  // Reads the styles by reference, so a build after an edit uses the edited ones.
  auto build = [&](test::HeadlessApp& app) {
    app.add_plugins(UiPlugin{});
    World& w = app.world();
    std::vector<Entity> nodes;
    for (std::size_t i = 0; i < styles.size(); ++i) {
      nodes.push_back(w.spawn(styles[i]));
      if (parents[i] >= 0) w.set_parent(nodes.back(), nodes[std::size_t(parents[i])]);
    }
    return nodes;
  };
  auto live = test::headless_app();
  const auto live_nodes = build(live);
  live.update();
  // The pair holds the node's index and the change. Bar 2 grows from 1 to 40 px, gaps and widths
  // change, then clipping and hiding come in; the last edit resizes a node whose parent has been
  // clipping since the fifth, so a resize after a full pass is tried too.
  const std::pair<int, std::function<void(Node&)>> edits[] = {
      {3, [](Node& n) { n.height = px(25); }},
      {2, [](Node& n) { n.height = px(40); }},
      {1, [](Node& n) { n.column_gap = 3; }},
      {6, [](Node& n) { n.width = px(90); }},
      {5, [](Node& n) { n.overflow = Overflow::clip(); }},
      {4, [](Node& n) { n.display = Display::None; }},
      {6, [](Node& n) { n.padding = UiRect::all(px(30)); }},
  };
  for (const auto& [index, change] : edits) {
    // Changed in the shared list first and then copied to the live node, so both UIs are given the
    // very same style.
    change(styles[std::size_t(index)]);
    *live.world().get_mut<Node>(live_nodes[std::size_t(index)]) = styles[std::size_t(index)];
    live.update();
    auto fresh = test::headless_app();
    const auto fresh_nodes = build(fresh);
    fresh.update();
    // Compares both roots after each edit: a change in one must show there and must leave the
    // other as a fresh build has it.
    for (std::size_t i = 0; i < live_nodes.size(); ++i)
      ASSERT_EQ(*live.world().get<ComputedNode>(live_nodes[i]),
                *fresh.world().get<ComputedNode>(fresh_nodes[i]))
          << "after editing node " << index << ", node " << i;
  }
}

TEST_F(UiTest, LayoutUsesTheLogicalSizeOfTheWindow) {
  const Entity root = spawn({}, kFullRoot, BackgroundColor{Color::white()});
  world().resource_mut<UiViewport>()->physical_size = {2560, 1440};
  world().resource_mut<UiViewport>()->scale_factor = 2.0f;
  frame();
  // Layout works in logical pixels: 2560 / 2 by 1440 / 2.
  EXPECT_EQ(computed(root).size, glm::vec2(1280, 720));
  const auto& commands = world().resource<render::Draw2dList>().commands;
  // The root is the only node with a look, so its background is the only command.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(std::get<render::RoundedRect>(commands[0]).rect.max, glm::vec2(2560, 1440))
      << "drawn in physical pixels";

  // The override wins over the scale factor, which is still 2: at 1 a logical pixel is a physical
  // one.
  world().resource_mut<UiViewport>()->scale_factor_override = 1.0f;
  frame();
  EXPECT_EQ(computed(root).size, glm::vec2(2560, 1440));
}

struct ChangeCount {
  int value = 0;
};
// The count belongs to the frame just run: the steps below expect a hover in the same frame that
// moves the cursor, so the interaction states must be written before this system runs.
void count_interaction_changes(World& world) {
  world.resource_mut<ChangeCount>()->value =
      static_cast<int>(world.query<Entity, Changed<Interaction>>().count());
}

TEST_F(UiTest, PickingGivesTheTopmostVisibleUnclippedButton) {
  world().insert_resource(ChangeCount{});
  app.add_systems(Update, system<count_interaction_changes>());
  const Entity root = spawn({}, kFullRoot);
  // Overlaps the next button between x = 100 and 200. It is spawned first and would lie below
  // without its z-index.
  const Entity high = button(root, box(100, 0, 200, 200), ZIndex{1});
  const Entity low = button(root, box(0, 0, 200, 200));
  // Shows only x = 400 to 500 of its child, which spans 450 to 650. That leaves 450 to 500 to be
  // hit: 470 is inside, 550 is on the button but clipped away.
  const Entity clipper = spawn(root, {.position_type = PositionType::Absolute,
                                      .width = px(100),
                                      .height = px(100),
                                      .left = px(400),
                                      .top = px(0),
                                      .overflow = Overflow::clip()});
  const Entity clipped = button(clipper, box(50, 0, 200, 100));
  // Lies exactly under the hidden button spawned next, which would take the pointer if hidden
  // nodes were not skipped.
  const Entity under_hidden = button(root, box(600, 300, 100, 100));
  const Entity hidden = button(root, box(600, 300, 100, 100), Visibility::Hidden);
  const Entity blocked = button(root, box(0, 400, 100, 100));
  // Not a button itself, but on top of one: with this policy the pointer does not reach what is
  // below.
  spawn(root, box(0, 400, 100, 100), FocusPolicy::Block);
  // The parent is covered by the later sibling. Only the child has the global z-index, and it must
  // be picked ahead of that sibling.
  const Entity lifted_parent = spawn(root, box(300, 400, 100, 100));
  const Entity lifted = button(lifted_parent, box(0, 0, 100, 100), GlobalZIndex{10});
  const Entity cover = button(root, box(300, 400, 100, 100));
  // Lays the nodes out so that there are boxes to hit, and uses up the changes that come from
  // adding the components, so the counts below start from zero.
  frame();

  using enum InteractionState;
  const std::vector<Entity> buttons{high,   low,     clipped, under_hidden,
                                    hidden, blocked, lifted,  cover};
  struct Step {
    const char* what;
    std::optional<glm::vec2> cursor;
    bool pressed;
    std::map<Entity, InteractionState> expected;  // others: None
    // How many buttons are written in this frame. Moving from one button to another makes 2, one
    // losing the hover and one gaining it; leaving for an empty spot makes 1.
    int changes;
  };
  // The steps depend on their order, as each starts from the states the one before left. In the
  // fifth, the held button stays pressed without being written and the other turns hovered, which
  // gives 1; on release only the held one changes, again 1.
  const std::vector<Step> steps = {
      {"overlap: higher z-index wins", glm::vec2(150, 50), false, {{high, Hovered}}, 1},
      {"only the lower one here", glm::vec2(50, 50), false, {{low, Hovered}}, 2},
      {"nothing changes, nothing written", glm::vec2(51, 50), false, {{low, Hovered}}, 0},
      {"press", glm::vec2(50, 50), true, {{low, Pressed}}, 1},
      {"pressed holds while held, off the node",
       glm::vec2(250, 50),
       true,
       {{low, Pressed}, {high, Hovered}},
       1},
      {"release elsewhere", glm::vec2(250, 50), false, {{high, Hovered}}, 1},
      {"press and release on a node gives hovered", glm::vec2(150, 50), true, {{high, Pressed}}, 1},
      {"release", glm::vec2(150, 50), false, {{high, Hovered}}, 1},
      {"visible part of a clipped node", glm::vec2(470, 50), false, {{clipped, Hovered}}, 2},
      {"clipped-away part picks nothing", glm::vec2(550, 50), false, {}, 1},
      {"a hidden node is skipped", glm::vec2(650, 350), false, {{under_hidden, Hovered}}, 1},
      {"a blocking node stops the pointer", glm::vec2(50, 450), false, {}, 1},
      {"global z-index lifts a subtree", glm::vec2(350, 450), false, {{lifted, Hovered}}, 1},
      {"cursor left the window", std::nullopt, false, {}, 1},
  };
  for (const Step& step : steps) {
    frame(step.cursor, step.pressed);
    for (Entity b : buttons) {
      // A button missing from the map must be None, so a step also fails when some other button
      // reacts.
      const auto found = step.expected.find(b);
      EXPECT_EQ(state(b), found == step.expected.end() ? None : found->second)
          << step.what << " (button " << b.index << ")";
    }
    EXPECT_EQ(world().resource<ChangeCount>().value, step.changes) << step.what;
  }
}

// Passing the world as const makes the compiler prove that asking needs no write access.
bool hovered_or_pressed(World& world) {
  return any_button_hovered_or_pressed(std::as_const(world));
}

TEST_F(UiTest, CodeCanPressAButtonForOneFrame) {
  const Entity root = spawn({}, kFullRoot);
  // Spawned through the plain helper, with no Interaction of its own: the plugin has to add it
  // during the first frame.
  const Entity b = spawn(root, box(0, 0, 50, 50), Button{});  // gets its Interaction
  frame(glm::vec2(500, 500));
  ASSERT_TRUE(world().has<Interaction>(b));
  EXPECT_FALSE(hovered_or_pressed(world()));
  // Seen at once, without a frame in between. The next frame has the pointer away from the button
  // and not pressed, so it sets the state back to None.
  world().insert(b, Interaction::pressed());
  EXPECT_TRUE(hovered_or_pressed(world()));
  frame(glm::vec2(500, 500));
  EXPECT_EQ(state(b), InteractionState::None);
}

TEST_F(UiTest, WindowLayerFeedsViewportAndPointer) {
  window::Window window;
  window.physical_width = 2560;
  window.physical_height = 1440;
  window.scale_factor = 2.0f;
  // Within the button's 50 x 50 box at the corner of the window.
  window.cursor_position = glm::vec2(10, 10);
  world().insert_resource(window);
  world().insert_resource(input::ButtonInput<input::MouseButton>{});
  app.add_message<input::MouseWheel>();
  const Entity root = spawn({}, kFullRoot);
  const Entity b = button(root, box(0, 0, 50, 50));
  // The update is called directly, because the fixture's helper would overwrite the pointer that
  // the window should feed. By the second update the button has a box from the first for the
  // cursor to hit.
  app.update();
  app.update();
  // The window's size has replaced the fixture's 800 x 600: 2560 / 2 by 1440 / 2.
  EXPECT_EQ(computed(root).size, glm::vec2(1280, 720));
  EXPECT_EQ(state(b), InteractionState::Hovered);

  world().resource_mut<input::ButtonInput<input::MouseButton>>()->press(input::MouseButton::Left);
  world().write_message(input::MouseWheel{input::MouseScrollUnit::Pixel, 0, -40});
  app.update();
  EXPECT_EQ(state(b), InteractionState::Pressed);
  // Pixel scrolling is turned into lines of 20 px: -40 / 20 = -2.
  EXPECT_EQ(world().resource<UiPointer>().wheel_lines, -2.0f);

  world().resource_mut<input::ButtonInput<input::MouseButton>>()->release(input::MouseButton::Left);
  // The cursor position is still over the button, so only the lock can explain that it is no
  // longer hovered.
  world().resource_mut<window::Window>()->cursor_grab = window::CursorGrabMode::Locked;
  app.update();
  EXPECT_EQ(state(b), InteractionState::None) << "a locked cursor is not over the UI";
}

TEST_F(UiTest, WheelScrollsTheScrollNodeUnderTheCursor) {
  const Entity root = spawn({}, kFullRoot);
  const Entity list = spawn(root, {.flex_direction = FlexDirection::Column,
                                   .width = px(100),
                                   .height = px(100),
                                   .overflow = Overflow::scroll_y()});
  std::vector<Entity> rows;
  // Without the zero shrink factor the five rows would be squeezed into the 100 px of the list. As
  // it is, they make 200 px of content, which leaves 100 px to scroll.
  for (int i = 0; i < 5; ++i) rows.push_back(button(list, {.height = px(40), .flex_shrink = 0}));
  // The wheel needs a laid-out list under the cursor.
  frame();
  frame(glm::vec2(50, 50), false, -1.0f);  // one line towards the user
  // A frame without wheel: the offset must stay where the turn put it.
  frame(glm::vec2(50, 50));
  // A negative wheel value moves the content up, 20 px for the one line.
  EXPECT_EQ(world().get<ScrollPosition>(list)->y, 20);
  EXPECT_EQ(computed(rows[0]).position.y, -20);
  // 3 * 40 - 20 = 100, just past the lower edge, where the clip ends as well.
  EXPECT_EQ(computed(rows[3]).position.y, 100);
  ASSERT_TRUE(computed(rows[3]).clip.has_value());
  EXPECT_EQ(computed(rows[3]).clip->max.y, 100);

  // Would be 2000 px, far beyond the 100 px there are.
  frame(glm::vec2(50, 50), false, -100.0f);
  frame(glm::vec2(50, 99));
  EXPECT_EQ(world().get<ScrollPosition>(list)->y, 100) << "stops at the end of the content";
  // At the end of the list the last row covers 160 - 100 = 60 to 100, so y = 99 hits it. Picking
  // therefore follows the scrolled positions.
  EXPECT_EQ(state(rows[4]), InteractionState::Hovered);
  // The list ends at x = 100, so this turn happens beside it.
  frame(glm::vec2(300, 50), false, 3.0f);
  EXPECT_EQ(world().get<ScrollPosition>(list)->y, 100) << "the wheel outside does nothing";
}

// A 100 px list with 10 px padding around five 40 px rows: 220 px of content, 120 px of scroll.
TEST_F(UiTest, ScrollIntoViewMovesTheNearestScrollingAncestorJustEnough) {
  // Within the content, row i spans 10 + 40 * i to 50 + 40 * i. A row revealed at the bottom gets
  // the 10 px padding below it: row 2 ends at 130, so the offset is 130 + 10 - 100 = 40. One
  // revealed at the top gets the padding above it: row 1 starts at 50, so 50 - 10 = 40.
  struct Case {
    const char* name;
    float start;  // the list's offset at the last layout
    float moved;  // its ScrollPosition since (-1: unchanged)
    int row;
    // Scrolls as if the list stood at offset 0. Row 2 seen from 120 then ends at 40, where
    // aligning its top would give 90 - 10 = 80.
    bool from_top;
    float expected;
  };
  // In the last case row 3 was laid out at offset 40, so its bottom stood at 130 on screen. Adding
  // the layout's offset gives 170 in the content and 170 + 10 - 100 = 80; adding the current
  // offset 0 would give a wrong 40.
  const Case cases[] = {
      {"the last row brings the bottom padding along", 0, -1, 4, false, 120},
      {"the first row brings the top padding along", 120, -1, 0, false, 0},
      {"a row below the view comes up to its bottom", 0, -1, 2, false, 40},
      {"a row in view stays where it is", 40, -1, 1, false, 40},
      {"a row above the view comes down to its top", 120, -1, 1, false, 40},
      {"from the top, a row near it leaves the top in view", 120, -1, 1, true, 0},
      {"from the top, a row below it comes up to its bottom", 120, -1, 2, true, 40},
      {"positions of the last layout, offset moved since", 40, 0, 3, false, 80},
  };
  for (const Case& c : cases) {
    const Entity root = spawn({}, kFullRoot);
    const Entity list = spawn(root, {.flex_direction = FlexDirection::Column,
                                     .padding = UiRect::all(px(10)),
                                     .width = px(100),
                                     .height = px(100),
                                     .overflow = Overflow::scroll_y()});
    // Each row sits in a box of its own: the nearest scrolling ancestor is two levels up.
    std::vector<Entity> rows;
    for (int i = 0; i < 5; ++i) {
      const Entity box = spawn(list, {.flex_shrink = 0});
      rows.push_back(spawn(box, {.width = px(50), .height = px(40)}));
    }
    world().insert(list, ScrollPosition{0, c.start});
    frame();
    // Set after the frame, so the computed positions still belong to the starting offset.
    if (c.moved >= 0) world().insert(list, ScrollPosition{0, c.moved});
    scroll_into_view(world(), rows[static_cast<std::size_t>(c.row)], c.from_top);
    // Checked before another frame runs: the call itself writes the offset.
    EXPECT_EQ(world().get<ScrollPosition>(list)->y, c.expected) << c.name;
    // Lays out with the new offset, to check that the whole row then lies within the list's 100
    // px.
    frame();
    const ComputedNode& shown = computed(rows[static_cast<std::size_t>(c.row)]);
    EXPECT_GE(shown.position.y, 0) << c.name;
    EXPECT_LE(shown.position.y + shown.size.y, 100) << c.name;
    for (Entity e : {root, list}) world().despawn_recursive(e);
  }
  // Nothing to scroll: no node gains an offset.
  const Entity root = spawn({}, kFullRoot);
  const Entity lone = spawn(root, {.width = px(10), .height = px(10)});
  frame();
  scroll_into_view(world(), lone);
  // Relies on the lists of the cases above being gone, since each of them had an offset.
  EXPECT_TRUE(world().query<const ScrollPosition>().empty());
}

TEST_F(UiTest, DrawListShowsPanelImageAndTextWhereLayoutPutsThem) {
  world().resource_mut<UiViewport>()->scale_factor = 2.0f;
  world().resource_mut<UiViewport>()->physical_size = {1600, 1200};
  // Twice as wide as high, with 4 bytes for each pixel; the node below gives only the width, so
  // the height must come from this shape.
  render::Image pixels;
  pixels.width = 64;
  pixels.height = 32;
  pixels.pixels.assign(64 * 32 * 4, 255);
  const render::ImageHandle picture =
      world().resource_mut<render::Assets<render::Image>>()->add(pixels);

  const Entity root = spawn({}, {.justify_content = JustifyContent::Center,
                                 .align_items = AlignItems::Center,
                                 .width = percent(100),
                                 .height = percent(100)});
  const Color panel_color = Color::srgb(0.173f, 0.173f, 0.18f);
  const Entity panel =
      spawn(root,
            {.flex_direction = FlexDirection::Column,
             .padding = UiRect::all(px(10)),
             .border = UiRect::all(px(2)),
             .width = px(200)},
            BackgroundColor{panel_color}, BorderColor::all(Color::white()), BorderRadius::all(16));
  const Entity image = spawn(panel, {.width = px(64)}, UiImage{picture});
  const Entity label = spawn(panel, {}, Text{"Hi", {}, 20}, TextColor{Color::black()});
  frame();

  const ComputedNode& p = computed(panel);
  // Adds up to 80: borders and padding on both sides, 32 for the image at width 64, and 24 for a
  // line of 20 px text. Centred in 800 x 600, the panel starts at (300, 260).
  EXPECT_EQ(p.size, glm::vec2(200, 2 + 10 + 32 + 24 + 10 + 2)) << "image keeps its aspect";
  EXPECT_EQ(p.position, (glm::vec2(800, 600) - p.size) / 2.0f);
  // A reference into the resource, so the checks after later frames read the list as it is then.
  const auto& commands = world().resource<render::Draw2dList>().commands;
  // The panel, the image and two glyphs, in tree order with the parent first.
  ASSERT_GE(commands.size(), 4u);
  const auto& rect = std::get<render::RoundedRect>(commands[0]);
  EXPECT_EQ(rect.rect.min, p.position * 2.0f);
  EXPECT_EQ(rect.rect.max, (p.position + p.size) * 2.0f);
  EXPECT_EQ(rect.color, panel_color.vec4());
  // Radii and border widths are scaled like positions: 16 * 2 here and 2 * 2 for the border.
  EXPECT_EQ(rect.radii.top_left, 32);
  EXPECT_EQ(rect.border_widths.left, 4);
  EXPECT_EQ(rect.border_colors.bottom, glm::vec4(1));

  const auto& quad = std::get<render::ImageQuad>(commands[1]);
  EXPECT_EQ(quad.image, picture);
  EXPECT_EQ(quad.rect.min, computed(image).position * 2.0f);
  EXPECT_EQ(quad.rect.max, (computed(image).position + glm::vec2(64, 32)) * 2.0f);

  const Rect text_box = computed(label).rect();
  int glyphs = 0;
  // From here on everything must be a glyph; std::get throws on any other command.
  for (std::size_t i = 2; i < commands.size(); ++i) {
    const auto& glyph = std::get<render::GlyphQuad>(commands[i]);
    // One physical pixel of tolerance on each side, since glyph bitmaps need not end exactly at
    // the text box.
    EXPECT_GE(glyph.rect.min.x, text_box.min.x * 2 - 1);
    EXPECT_GE(glyph.rect.min.y, text_box.min.y * 2 - 1);
    EXPECT_LE(glyph.rect.max.x, text_box.max.x * 2 + 1);
    EXPECT_LE(glyph.rect.max.y, text_box.max.y * 2 + 1);
    EXPECT_EQ(glyph.color, glm::vec4(0, 0, 0, 1));
    const render::Image* atlas = world().resource<render::Assets<render::Image>>().get(glyph.atlas);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->format, render::ImageFormat::R8Unorm);
    // One byte for each pixel in this single-channel format.
    EXPECT_EQ(atlas->pixels.size(), std::size_t(atlas->width) * atlas->height);
    ++glyphs;
  }
  EXPECT_EQ(glyphs, 2);

  // Nothing changed: the list is left as it stands (the marker survives).
  world().resource_mut<render::Draw2dList>()->push(render::PopClip{});
  // Counts the marker too: 4 commands and 1.
  const std::size_t size = commands.size();
  frame();
  EXPECT_EQ(world().resource<render::Draw2dList>().commands.size(), size);

  // A colour change (made by a system, as in the game) rewrites the panel's command; a longer
  // text rebuilds the list (the marker goes) with a glyph more.
  edit([panel](World& w) { w.insert(panel, BackgroundColor{Color::black()}); });
  frame();
  EXPECT_EQ(std::get<render::RoundedRect>(commands[0]).color, glm::vec4(0, 0, 0, 1));
  edit([label](World& w) { w.get_mut<Text>(label)->value = "Hi!"; });
  frame();
  // The marker goes and the third glyph comes, so the size is the same as before; the last command
  // tells the two cases apart.
  EXPECT_EQ(commands.size(), size - 1 + 1);
  EXPECT_TRUE(std::holds_alternative<render::GlyphQuad>(commands.back()));
  // As many glyphs, another one among them: drawn with the new glyph.
  const glm::vec2 i_uv = std::get<render::GlyphQuad>(commands[3]).uv.min;
  // The list keeps its length and order, so only the texture coordinates of the second glyph, at
  // index 3, can show that it was redrawn.
  edit([label](World& w) { w.get_mut<Text>(label)->value = "Ho!"; });
  frame();
  EXPECT_EQ(commands.size(), size);
  EXPECT_NE(std::get<render::GlyphQuad>(commands[3]).uv.min, i_uv);
}

// A text is a UI leaf even when its spawn names no node (queued as game code queues it): it
// gets the default node, takes its content's room and draws its glyphs.
TEST_F(UiTest, ATextSpawnedWithoutANodeIsLaidOutAndDrawn) {
  const Entity column = spawn({}, {.flex_direction = FlexDirection::Column});
  Entity label;
  edit([&](World& w) {
    // The id is handed out at once, so the queued add_child can name an entity whose spawn is
    // still in the queue as well. The label is set only when the edit runs, hence it is read after
    // the frames.
    label = w.commands().spawn(Text{"Hi", {}, 20}, TextColor{Color::white()}).id();
    w.commands().entity(column).add_child(label);
  });
  frame();
  frame();
  ASSERT_TRUE(world().has<Node>(label));
  EXPECT_EQ(*world().get<Node>(label), Node{});
  const ComputedNode& text = computed(label);
  EXPECT_GT(text.size.x, 0.0f);
  EXPECT_EQ(text.size.y, 24.0f);
  // The column has no size of its own, so its 24 px show that the text takes part in its parent's
  // layout.
  EXPECT_EQ(computed(column).size.y, 24.0f);
  int glyphs = 0;
  for (const auto& command : world().resource<render::Draw2dList>().commands)
    glyphs += std::holds_alternative<render::GlyphQuad>(command);
  EXPECT_EQ(glyphs, 2);
}

TEST_F(UiTest, ClippedChildrenAreDrawnInsideAClipAndMaterialsOverTheNode) {
  const Entity root = spawn({}, kFullRoot);
  const Entity list = spawn(root,
                            {.flex_direction = FlexDirection::Column,
                             .padding = UiRect::all(px(4)),
                             .width = px(100),
                             .height = px(50),
                             .overflow = Overflow::clip_y()},
                            BackgroundColor{Color::white()});
  // With the padding the rows span 4 to 34, 34 to 64 and 64 to 94. The list ends at 50, so the
  // second is cut and the third lies wholly outside.
  for (int i = 0; i < 3; ++i)
    spawn(list, {.height = px(30), .flex_shrink = 0}, BackgroundColor{Color::black()});
  // The root runs in a row, so this node starts at x = 100, right after the list.
  spawn(root, {.width = px(10), .height = px(10)}, BackgroundColor{Color::white()},
        UiMaterial{render::UiShaderId{7}, {1, 2, 3, 4}, {}});
  frame();
  const auto& commands = world().resource<render::Draw2dList>().commands;
  // The list, a clip, the two rows that reach into it (the third starts below), the pop, and
  // the unclipped node after it with its material over its background.
  ASSERT_EQ(commands.size(), 7u);
  EXPECT_TRUE(std::holds_alternative<render::RoundedRect>(commands[0]));
  const auto& clip = std::get<render::PushClip>(commands[1]);
  // The clip starts at the edge of the list, not inside its 4 px padding.
  EXPECT_EQ(clip.rect.min, glm::vec2(0, 0));
  EXPECT_EQ(clip.rect.max, glm::vec2(800, 50)) << "only the vertical axis clips";
  EXPECT_TRUE(std::holds_alternative<render::RoundedRect>(commands[2]));
  EXPECT_TRUE(std::holds_alternative<render::RoundedRect>(commands[3]));
  EXPECT_TRUE(std::holds_alternative<render::PopClip>(commands[4]));
  EXPECT_TRUE(std::holds_alternative<render::RoundedRect>(commands[5]));
  const auto& material = std::get<render::MaterialQuad>(commands[6]);
  EXPECT_EQ(material.shader, render::UiShaderId{7});
  EXPECT_EQ(material.uniforms, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(material.rect.min, glm::vec2(100, 0));
  EXPECT_EQ(material.rect.max, glm::vec2(110, 10));
}

// Removing a look component (by a system, as in the game) shows in the frame that follows.
struct RemovedLook {
  std::string name;
  // May be empty, which the test checks before calling it; used by the z-index cases, where the
  // order has to differ before the removal.
  std::function<void(World&, Entity)> lift;  // puts the red node over its blue sibling
  std::function<void(World&, Entity)> remove;
  // Gets the draw list of the frame in which the component was removed.
  std::function<void(const std::vector<render::Draw2dCommand>&)> check;
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it the failure
// output would show raw bytes.
void PrintTo(const RemovedLook& c, std::ostream* os) {
  *os << c.name;
}

class RemovedLookTest : public UiTest, public ::testing::WithParamInterface<RemovedLook> {};

// The root has no look and draws nothing, so the first command belongs to the lower of the two
// siblings. Throws if the list is empty or starts with something else.
const render::RoundedRect& first_rect(const std::vector<render::Draw2dCommand>& commands) {
  return std::get<render::RoundedRect>(commands.at(0));
}
const Color kRed = Color::srgb(1, 0, 0);

TEST_P(RemovedLookTest, IsRedrawnInTheNextFrame) {
  const Entity root = spawn({}, kFullRoot);
  // Has every look component the cases remove except the z-indices, so each case takes away one
  // and the others still draw.
  const Entity node = spawn(root, {.border = UiRect::all(px(2)), .width = px(50), .height = px(50)},
                            BackgroundColor{kRed}, BorderColor::all(Color::white()),
                            BorderRadius::all(8), UiImage{});
  // Covers the red node exactly and is spawned later, so it is drawn second unless a case lifts
  // the red one.
  spawn(root, box(0, 0, 50, 50), BackgroundColor{Color::srgb(0, 0, 1)});
  if (GetParam().lift) GetParam().lift(world(), node);
  frame();
  // Removed from inside the frame, after a first frame has already drawn the component: the list
  // has to be refreshed although no value was written.
  edit([&](World& w) { GetParam().remove(w, node); });
  frame();
  GetParam().check(world().resource<render::Draw2dList>().commands);
}

// Turns a component type into a plain function that fits the remove field.
template <class C>
void remove_from(World& world, Entity entity) {
  world.remove<C>(entity);
}
// While lifted, the red node is drawn after the blue one; red at the front shows that the removal
// restored spawn order.
void red_first(const std::vector<render::Draw2dCommand>& commands) {
  EXPECT_EQ(first_rect(commands).color, kRed.vec4());
}

// The names become part of the test names, so they keep to letters, digits and underscores.
// Without a background or a border colour the rectangle is still drawn, with a transparent fill or
// with border widths of 0, which is why those cases look at its values instead of its absence.
INSTANTIATE_TEST_SUITE_P(
    Ui, RemovedLookTest,
    ::testing::Values(
        RemovedLook{
            "background",
            {},
            remove_from<BackgroundColor>,
            [](const auto& commands) { EXPECT_EQ(first_rect(commands).color, glm::vec4(0)); }},
        RemovedLook{
            "radius",
            {},
            remove_from<BorderRadius>,
            [](const auto& commands) { EXPECT_EQ(first_rect(commands).radii.top_left, 0); }},
        RemovedLook{
            "border_colour",
            {},
            remove_from<BorderColor>,
            [](const auto& commands) { EXPECT_EQ(first_rect(commands).border_widths.left, 0); }},
        RemovedLook{"image",
                    {},
                    remove_from<UiImage>,
                    [](const auto& commands) {
                      // Searches the whole list, as an image could stand at any place in it.
                      for (const auto& command : commands)
                        EXPECT_FALSE(std::holds_alternative<render::ImageQuad>(command));
                    }},
        RemovedLook{"z_index", [](World& w, Entity e) { w.insert(e, ZIndex{1}); },
                    remove_from<ZIndex>, red_first},
        RemovedLook{"global_z_index", [](World& w, Entity e) { w.insert(e, GlobalZIndex{1}); },
                    remove_from<GlobalZIndex>, red_first}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace engine::ui
