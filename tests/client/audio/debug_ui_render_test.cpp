// The audio overlay as the player sees it: in a joined game, F5 shows the title, the bus labels
// under the bars and the readings, drawn in the monospace font of the game's UI fonts.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/ecs/hierarchy.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/viewport.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/audio/debug_ui.hpp"
#include "src/bin/client/state.hpp"
#include "tests/client/game/game_driver.hpp"

namespace client::audio {
namespace {

constexpr std::uint32_t kWidth = 640, kHeight = 360;

// Pixels inside `node`'s box bright enough to be ink on the overlay's dark background.
int ink_in(const std::vector<std::uint8_t>& image, const engine::ui::ComputedNode& node,
           float scale) {
  const engine::ui::Rect box = node.rect();
  int ink = 0;
  for (int y = std::max(0, int(box.min.y * scale));
       y < std::min(int(kHeight), int(box.max.y * scale)); ++y)
    for (int x = std::max(0, int(box.min.x * scale));
         x < std::min(int(kWidth), int(box.max.x * scale)); ++x) {
      const std::uint8_t* pixel = &image[(std::size_t(y) * kWidth + std::size_t(x)) * 4];
      ink += std::max({pixel[0], pixel[1], pixel[2]}) > 100;
    }
  return ink;
}

void collect_texts(engine::World& world, engine::Entity node, std::vector<engine::Entity>& out) {
  if (world.has<engine::ui::Text>(node)) out.push_back(node);
  if (const auto* children = world.get<engine::Children>(node))
    for (engine::Entity child : *children) collect_texts(world, child, out);
}

TEST(AudioDebugOverlayPicture, F5ShowsTheTitleTheBusLabelsAndTheReadings) {
  test::GameDriver game(test::kFlatGroundGame, /*draw=*/true, std::nullopt, {kWidth, kHeight});
  {
    // The UI is laid out for the picture's size.
    auto window = game.world().resource_mut<engine::window::Window>();
    window->physical_width = kWidth;
    window->physical_height = kHeight;
  }
  game.join();
  game.world().resource_mut<CursorLocked>()->value = true;
  game.frames(2);
  game.client.press(engine::input::KeyCode::F5);
  game.frames(10);
  const auto image = game.screenshot("audio_debug_overlay");

  std::vector<engine::Entity> texts;
  collect_texts(game.world(), game.client.single<AudioDebugRoot>(), texts);
  ASSERT_EQ(texts.size(), 6u) << "title, four bus labels, readings";
  const float scale = game.world().resource<engine::ui::UiViewport>().scale();
  for (engine::Entity text : texts) {
    const auto& value = game.world().get<engine::ui::Text>(text)->value;
    const auto* node = game.world().get<engine::ui::ComputedNode>(text);
    ASSERT_NE(node, nullptr) << "\"" << value << "\" is laid out";
    EXPECT_TRUE(node->visible) << value;
    EXPECT_GT(node->size.y, 10.0f) << value;
    // The shortest label, "ui", has two glyphs of 11 px: each leaves a few dozen bright pixels.
    EXPECT_GE(ink_in(image, *node, scale), 20) << "\"" << value << "\" is drawn";
  }
}

}  // namespace
}  // namespace client::audio
