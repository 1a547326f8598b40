#include <gtest/gtest.h>

#include <string>

#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/net/server_metrics.hpp"
#include "src/bin/client/state.hpp"
#include "tests/client/game/game_driver.hpp"

namespace {

using engine::input::KeyCode;
using test::GameDriver;

// The player stands on a plane before a crate; the server reports its figures every second.
constexpr std::string_view kScenario = R"(
0 welcome
0 piece name=Ground shape=plane
0 geometry
0 object id=1 kind=box pos=0,0.5,-3
0 join id=900 name=Bot pos=3,1,0
0 snapshot spawn=0,1.2575,0
0 joined
0.5 metrics tick_us=2000 target_rate=60 every=1
)";

void capture_cursor(GameDriver& game) {
  game.world().resource_mut<client::CursorLocked>()->value = true;
}

std::string text_with(GameDriver& game, engine::Entity entity) {
  return game.world().get<engine::ui::Text>(entity)->value;
}

TEST(ServerMetricsOverlay, F6ShowsTheServersTicksAgainstItsBudget) {
  GameDriver game(kScenario);
  game.join();
  game.frames(60);
  const auto& metrics = game.world().resource<client::net::ServerMetricsState>();
  ASSERT_TRUE(metrics.latest.has_value());  // recorded while hidden
  EXPECT_FALSE(game.client.shown<client::net::ServerMetricsRoot>());
  EXPECT_EQ(text_with(game, game.client.single<client::net::ServerMetricsText>()),
            "Waiting for data...");

  game.client.press(KeyCode::F6);  // the cursor is free: nothing
  EXPECT_FALSE(metrics.visible);
  capture_cursor(game);
  game.client.press(KeyCode::F6);
  EXPECT_TRUE(game.client.shown<client::net::ServerMetricsRoot>());
  const std::string text = text_with(game, game.client.single<client::net::ServerMetricsText>());
  EXPECT_NE(text.find("  tick avg:   2.00 ms  ●\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nbudget:   12.0%\n"), std::string::npos) << text;

  // 2000 µs of a 16 667 µs budget on a 30 px graph.
  const auto bars = game.all<client::net::ServerMetricsBar>();
  ASSERT_EQ(bars.size(), 60u);
  for (engine::Entity bar : bars) {
    const engine::ui::Val height = game.world().get<engine::ui::Node>(bar)->height;
    EXPECT_EQ(height.kind, engine::ui::Val::Kind::Px);
    EXPECT_NEAR(height.value, 3.6f, 1e-5f);
    EXPECT_EQ(game.world().get<engine::ui::BackgroundColor>(bar)->color,
              engine::ui::Color::srgba(0.2f, 0.9f, 0.3f, 0.9f));
  }

  game.client.press(KeyCode::F6);
  EXPECT_FALSE(game.client.shown<client::net::ServerMetricsRoot>());
  game.leave();
  EXPECT_FALSE(game.world().resource<client::net::ServerMetricsState>().latest.has_value());
  EXPECT_TRUE(game.all<client::net::ServerMetricsBar>().empty());
}

}  // namespace
