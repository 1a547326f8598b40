/*
 * Plays the connection from start to end against a test server, using the menu's own fields, keys
 * and button. The app's clock and the server advance only when a test steps them, while the
 * startup download runs in real time on its own thread. One test steps both sides until the game
 * is joined; the other lets a silent server run into the client's timeout and expects the menu
 * back with an error.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/main_menu/connect_panel.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_state.hpp"
#include "src/bin/client/ui/main_menu/connecting_screen.hpp"
#include "src/bin/client/ui/main_menu/menu_transition.hpp"
#include "tests/support/client_driver/client_driver.hpp"
#include "tests/support/test_server/test_server.hpp"

namespace {

using namespace std::chrono_literals;
using client::AppState;
using engine::input::KeyCode;
using namespace client::ui::main_menu;

constexpr engine::Duration kFrame = 16'667us;

// Reads the entity's own Visibility and not that of its parents; an entity without one counts as
// not shown.
bool shown(test::ClientDriver& driver, engine::Entity entity) {
  const auto* visibility = driver.world().get<engine::render::Visibility>(entity);
  return visibility && *visibility == engine::render::Visibility::Visible;
}

// The menu as a person meets it: the warning, skipped; the loading bar until the startup pack
// is in; the cross-fade; then the connect panel.
void pass_start_up_sequence(test::ClientDriver& driver) {
  // A failed ASSERT leaves only this helper, and the calling test goes on.
  ASSERT_TRUE(shown(driver, driver.single<EpilepyWarningPanel>()));
  driver.press(KeyCode::Space);
  ASSERT_FALSE(shown(driver, driver.single<EpilepyWarningPanel>()));
  // Wall-clock time, because the download does not follow the app's stepped clock.
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!driver.world().resource<MenuTransitionState>().done()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the start-up sequence never ended";
    driver.frame(kFrame);
    std::this_thread::sleep_for(1ms);  // the download runs on its own thread
  }
  driver.frame(kFrame);
  ASSERT_TRUE(shown(driver, driver.single<ConnectPanelContainer>()));
}

TEST(ConnectionRoad, FromTheMenuIntoTheGame) {
  test::ClientDriver driver(
      {.server_text = "", .player_name = "", .startup_files = {{{"readme.txt", "startup pack"}}}});
  test::TestServer server = *test::TestServer::start();
  const std::string address = server.address().to_string();
  pass_start_up_sequence(driver);

  driver.click(driver.single<UsernameInput>());
  driver.type("Ann");
  // Tab moves the focus from the name to the address field, so the next text lands there.
  driver.press(KeyCode::Tab);
  driver.type(address);
  // The click takes two frames, enough for the request to be handled and the state to change
  // before the check.
  driver.click(driver.single<ConnectButton>());
  ASSERT_EQ(driver.state(), AppState::Connecting);

  // At most 600 frames of 16.667 ms, about 10 s of app time; the loop ends early once the state
  // changes.
  for (int i = 0; i < 600 && driver.state() == AppState::Connecting; ++i) {
    server.step(kFrame);
    driver.frame(kFrame);
  }
  EXPECT_EQ(driver.state(), AppState::InGame);
  EXPECT_EQ(driver.world().resource<ConnectionProgress>().status_text,
            "Connected! Joining game...");
  EXPECT_EQ(server.clients().size(), 1u);
  EXPECT_EQ(client::load_login_data(), (client::LoginData{"Ann", address}));
  EXPECT_EQ(test::read_file(quarvel::app_dirs::asset_cache_root() / "readme.txt"), "startup pack");
  EXPECT_TRUE(driver.app().entities_with<ConnectingScreen>().empty());
}

TEST(ConnectionRoad, AServerThatNeverAnswersTimesOutBackToTheMenu) {
  test::TestServer server = *test::TestServer::start();
  server.set_silent(true);
  test::ClientDriver driver(
      {.server_text = server.address().to_string(), .player_name = "Ann", .startup_files = {{}}});
  pass_start_up_sequence(driver);

  // Enter submits the panel without the button. press() runs a single frame, so one more is needed
  // before the state is Connecting.
  driver.press(KeyCode::Enter);
  driver.frame(kFrame);
  ASSERT_EQ(driver.state(), AppState::Connecting);
  // Up to 50 steps of 250 ms make 12.5 s of app time pass almost at once, so the timeout has to
  // fall within that.
  for (int i = 0; i < 50 && driver.state() == AppState::Connecting; ++i) driver.frame(250ms);
  ASSERT_EQ(driver.state(), AppState::MainMenu);
  // Gives the menu a frame to show the error after the state has changed back.
  driver.frame(kFrame);
  EXPECT_EQ(driver.world().get<engine::ui::Text>(driver.single<ErrorMessageText>())->value,
            "Connection timed out");
}

}  // namespace
