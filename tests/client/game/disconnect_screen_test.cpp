// The disconnect screen against the scripted server: shown when the connection goes after this
// game's welcome, never before it, and its button leads back to the menu.

#include <gtest/gtest.h>

#include "engine/log/log.hpp"
#include "engine/render/visibility.hpp"
#include "src/bin/client/ui/hud/disconnect_screen.hpp"
#include "src/bin/client/ui/hud/pause_menu.hpp"
#include "src/bin/client/ui/keyboard_nav.hpp"
#include "src/network/client_resources.hpp"
#include "tests/client/game/game_driver.hpp"

namespace {

using client::AppState;
using engine::render::Visibility;
using namespace client::ui::hud;

Visibility screen(test::GameDriver& game) {
  return *game.world().get<Visibility>(game.client.single<DisconnectScreen>());
}

bool disconnected(test::GameDriver& game) {
  const auto* client = game.world().get_resource<quarvel::network::NetworkClient>();
  return client && client->is_disconnected();
}

void run_until_disconnected(test::GameDriver& game) {
  for (int i = 0; i < 120 && !disconnected(game); ++i) game.frame();
  ASSERT_TRUE(disconnected(game));
  game.frame();
}

TEST(DisconnectScreen, ALostConnectionBeforeTheWelcomeShowsNothing) {
  test::GameDriver game("0 disconnect\n");
  auto pending = game.world().resource_mut<quarvel::network::PendingConnection>();
  pending->server_addr = game.server.address();
  pending->client_id = 42;
  game.world().resource_mut<engine::NextState<AppState>>()->set(AppState::Connecting);
  for (int i = 0; i < 120 && game.app_state() != AppState::InGame; ++i) game.frame();
  ASSERT_EQ(game.app_state(), AppState::InGame);
  run_until_disconnected(game);
  EXPECT_EQ(screen(game), Visibility::Hidden);
}

TEST(DisconnectScreen, ShowsAfterTheWelcomeUntilItsButtonLeavesAndTheNextGameStartsUnwelcomed) {
  test::GameDriver game("0 welcome\n0.5 disconnect\n");
  game.join();
  EXPECT_EQ(screen(game), Visibility::Hidden);
  run_until_disconnected(game);
  // The local id is forgotten once disconnected; the welcome of this game still counts.
  EXPECT_FALSE(game.state().local_player_id.has_value());
  EXPECT_EQ(screen(game), Visibility::Visible);
  // It takes the keyboard from the pause menu (the freed cursor shows that menu), which
  // steps aside instead of taking it back every other frame.
  game.frames(30);
  EXPECT_EQ(screen(game), Visibility::Visible);
  EXPECT_EQ(game.world().resource<client::ui::keyboard_nav::ActiveFocusGroup>().group,
            kDisconnectGroup);
  EXPECT_EQ(*game.world().get<Visibility>(game.client.single<PauseMenu>()), Visibility::Hidden);

  const engine::Entity button = game.client.single<DisconnectBackToMenuButton>();
  engine::log::Capture log;
  game.client.click(button);
  EXPECT_TRUE(log.contains("Disconnect screen: Back to Menu pressed"));
  EXPECT_EQ(game.app_state(), AppState::MainMenu);
  EXPECT_TRUE(game.all<DisconnectScreen>().empty());

  // A game entered without a connection: nothing to have lost.
  game.client.go_to(AppState::InGame);
  game.frame();
  EXPECT_EQ(screen(game), Visibility::Hidden);
}

}  // namespace
