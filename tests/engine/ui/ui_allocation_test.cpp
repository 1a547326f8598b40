// Figures shown as a network graph shows them: a text rewritten with new figures, and bars whose
// heights follow the samples. Once each figure has been shown, showing it again allocates
// nothing: the text is shaped, laid out and drawn into lists kept from before.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/ui/components.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/ui/viewport.hpp"
#include "tests/support/allocation_counter/allocation_counter.hpp"
#include "tests/support/harness/harness.hpp"

namespace engine::ui {
namespace {

// Bars are 2 px wide and stand at 2 px steps without gaps, so the chart is 2 * 64 = 128 px wide
// and the last bar starts at 126.
constexpr int kBars = 64;

TEST(UiAllocations, NoneForFiguresAndBarsShownBefore) {
  auto app = test::headless_app();
  app.add_plugins(UiPlugin{});
  World& world = app.world();
  world.resource_mut<UiViewport>()->physical_size = {800, 600};
  const Entity panel = world.spawn(Node{.position_type = PositionType::Absolute,
                                        .flex_direction = FlexDirection::Column,
                                        .align_items = AlignItems::End,
                                        .row_gap = 4,
                                        .padding = UiRect::all(px(8)),
                                        .right = px(10),
                                        .bottom = px(10)},
                                   BackgroundColor{Color::black()});
  const Entity figures = world.spawn(Node{}, Text{"", {}, 12});
  world.set_parent(figures, panel);
  const Entity chart = world.spawn(Node{.width = px(2 * kBars), .height = px(40)});
  world.set_parent(chart, panel);
  std::vector<Entity> bars;
  for (int i = 0; i < kBars; ++i) {
    bars.push_back(world.spawn(Node{.position_type = PositionType::Absolute,
                                    .width = px(2),
                                    .height = px(1),
                                    .left = px(2.0f * float(i)),
                                    .bottom = px(0)},
                               BackgroundColor{Color::white()}));
    world.set_parent(bars.back(), chart);
  }
  // Figures of changing widths, on two or three lines; the last one shows nothing new.
  const std::vector<std::string> texts = {
      " fps:   59.9\nping:    8.5\n  in:  120.0 KB/s",
      " fps:  144.0\nping:   12.0",
      " fps:    9.1\nping:  250.7\n  in:    0.4 KB/s",
      " fps:    9.1\nping:  250.7\n  in:    0.4 KB/s",
  };
  // Stays within 1 to 40, the height of the chart. Bar 1 at step 2 gives 1 + (7 + 10) % 40 = 18; a
  // step further it gives 23, so bars move even where the text repeats.
  const auto bar_height = [](int bar, int step) { return float(1 + (bar * 7 + step * 5) % 40); };

  // Summed over rounds 1 and 2, which makes 8 counted updates; round 0 shows each figure once and
  // may allocate.
  long allocations = 0;
  for (int round = 0; round < 3; ++round) {
    for (int step = 0; step < int(texts.size()); ++step) {
      // Compared through the read-only get first, so the repeated fourth text leaves the component
      // untouched instead of writing an equal value.
      if (world.get<Text>(figures)->value != texts[std::size_t(step)])
        world.get_mut<Text>(figures)->value = texts[std::size_t(step)];
      for (int i = 0; i < kBars; ++i)
        world.get_mut<Node>(bars[std::size_t(i)])->height = px(bar_height(i, step));
      // Counting spans the update alone. The string assignments above and the test messages below
      // may allocate by themselves and would spoil the sum.
      if (round > 0) test::start_counting_allocations();
      app.update();
      if (round > 0) allocations += test::stop_counting_allocations();

      SCOPED_TRACE(testing::Message() << "round " << round << ", step " << step);
      // One line more than there are line breaks: the first text has two breaks, so three lines of
      // 12 * 1.2 = 14.4 px make 43.2 px.
      const auto lines =
          std::count(texts[std::size_t(step)].begin(), texts[std::size_t(step)].end(), '\n') + 1;
      EXPECT_NEAR(world.get<ComputedNode>(figures)->size.y, 12 * 1.2f * float(lines), 0.01f);
      // Proves that the counted frame really laid the bars out again, rather than saving
      // allocations by doing nothing.
      for (int i : {0, 1, kBars - 1})
        EXPECT_EQ(world.get<ComputedNode>(bars[std::size_t(i)])->size.y, bar_height(i, step));
    }
  }
  EXPECT_EQ(allocations, 0);
}

}  // namespace
}  // namespace engine::ui
