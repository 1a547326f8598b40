// Lays out and draw-lists a grid of 1,000 buttons with a label each (2,000 UI nodes plus rows),
// once from scratch and then with one label changed per frame, and prints both and their ratio
// (full over changed); a recoloured button and an idle frame are printed for comparison.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/app/app.hpp"
#include "engine/render/draw2d.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/viewport.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/ui/systems.hpp"

namespace {

using namespace engine;
using namespace engine::ui;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 40;
constexpr int kColumns = 25;

struct Grid {
  App app;
  std::vector<Entity> labels;
  // One context per system, so each sees only what changed since its own previous run.
  SystemContext text{"update_ui_text"}, layout{"update_ui_layout"}, draw{"update_ui_draw_list"};
};

void build(Grid& grid) {
  grid.app.add_plugins(UiPlugin{});
  World& world = grid.app.world();
  world.resource_mut<UiViewport>()->physical_size = {1920, 1080};
  const Entity root = world.spawn(Node{.flex_direction = FlexDirection::Column,
                                       .row_gap = 2,
                                       .padding = UiRect::all(px(8)),
                                       .width = percent(100),
                                       .height = percent(100)},
                                  BackgroundColor{Color::srgb(0.1f, 0.1f, 0.1f)});
  for (int r = 0; r < kRows; ++r) {
    const Entity row = world.spawn(Node{.column_gap = 2, .width = percent(100)});
    world.set_parent(row, root);
    for (int c = 0; c < kColumns; ++c) {
      const Entity button = world.spawn(
          Node{.justify_content = JustifyContent::Center, .align_items = AlignItems::Center,
               .padding = UiRect::axes(px(4), px(2)), .flex_grow = 1},
          Button{}, Interaction{}, BackgroundColor{Color::srgb(0.227f, 0.227f, 0.235f)},
          BorderRadius::all(4));
      world.set_parent(button, row);
      const Entity label =
          world.spawn(Node{}, Text{fmt::format("B{}-{}", r, c), {}, 13}, TextColor{});
      world.set_parent(label, button);
      grid.labels.push_back(label);
    }
  }
}

// A frame of the UI's PostUpdate work only, so the figures are the UI's.
void run_ui(Grid& grid) {
  World& world = grid.app.world();
  world.run_as(grid.text, [&] { update_ui_text(world); });
  world.flush();
  world.run_as(grid.layout, [&] { update_ui_layout(world); });
  world.flush();
  world.run_as(grid.draw, [&] { update_ui_draw_list(world); });
  world.flush();
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  constexpr int kFullRuns = 10;
  double full = 0.0;
  std::size_t commands = 0;
  for (int i = 0; i < kFullRuns; ++i) {
    Grid grid;
    build(grid);
    const auto start = Clock::now();
    run_ui(grid);
    full += seconds_since(start);
    commands = grid.app.world().resource<render::Draw2dList>().commands.size();
  }
  full /= kFullRuns;

  Grid grid;
  build(grid);
  World& world = grid.app.world();
  run_ui(grid);
  constexpr int kChangedRuns = 200;
  double changed = 0.0;
  for (int i = 0; i < kChangedRuns; ++i) {
    const Entity label = grid.labels[static_cast<std::size_t>(i * 37) % grid.labels.size()];
    // Written as a system of the frame would, so change detection sees it.
    SystemContext edit{"edit"};
    world.run_as(edit, [&] { world.get_mut<Text>(label)->value = fmt::format("Changed {}", i); });
    const auto start = Clock::now();
    run_ui(grid);
    changed += seconds_since(start);
  }
  changed /= kChangedRuns;

  // A hover-style change: one button's colour, no layout change.
  double recoloured = 0.0;
  for (int i = 0; i < kChangedRuns; ++i) {
    const Entity label = grid.labels[static_cast<std::size_t>(i * 37) % grid.labels.size()];
    const Entity button = world.get<ChildOf>(label)->parent;
    SystemContext edit{"edit"};
    world.run_as(edit, [&] {
      world.get_mut<BackgroundColor>(button)->color = Color::srgb(0.2f, 0.6f, i % 2 ? 1.0f : 0.9f);
    });
    const auto start = Clock::now();
    run_ui(grid);
    recoloured += seconds_since(start);
  }
  recoloured /= kChangedRuns;

  const auto start = Clock::now();
  constexpr int kIdleRuns = 200;
  for (int i = 0; i < kIdleRuns; ++i) run_ui(grid);
  const double idle = seconds_since(start) / kIdleRuns;

  std::printf("ui nodes %d (buttons with labels), draw commands %zu\n", kRows * kColumns * 2,
              commands);
  std::printf("full layout and draw list: %.1f us\n", full * 1e6);
  std::printf("one node changed (a label's text, its row laid out again): %.1f us\n",
              changed * 1e6);
  std::printf("one node recoloured (no layout change): %.1f us\n", recoloured * 1e6);
  std::printf("nothing changed: %.1f us\n", idle * 1e6);
  std::printf("ratio %.2f\n", full / changed);
  return 0;
}
