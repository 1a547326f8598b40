/*
 * Drives the whole client against a silent test server and checks how a connection attempt ends:
 * by time-out, by the player's click or by the client's own disconnect. The fixture's `open()`
 * goes through the menu and lines the clock up, then `run_until()` steps to an exact age of the
 * screen. Each test then reads the status text, the menu's error message, the app state and the
 * captured log. An error message is stored in one frame, and the time-out and failure tests see
 * the main menu only in the frame after it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/app/app.hpp"
#include "engine/log/log.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_state.hpp"
#include "src/bin/client/ui/main_menu/connecting_screen.hpp"
#include "src/network/client_resources.hpp"
#include "tests/support/client_driver/client_driver.hpp"
#include "tests/support/test_server/test_server.hpp"

namespace {

using namespace std::chrono_literals;
using client::AppState;
using client::ui::main_menu::ConnectionProgress;
using client::ui::main_menu::MainMenuInput;
using engine::input::KeyCode;
using namespace client::ui::main_menu;

// The connecting screen against a server that never answers. Frames are a quarter second and
// the screen opens on a whole quarter, so the clock's seconds are exact.
class ConnectingScreenTest : public testing::Test {
 protected:
  ConnectingScreenTest() : server(*test::TestServer::start()) {
    server.set_silent(true);
    // The address exists only once the server has started, and it must be in the menu's input
    // before `open()` presses Enter.
    driver.world().resource_mut<MainMenuInput>()->server_address = server.address().to_string();
  }

  // Connects from the menu; `without_client` drops the request before a client is made.
  void open(bool without_client = false) {
    driver.finish_start_up_sequence();
    driver.press(KeyCode::Enter);
    // This has to sit between the Enter press, which leaves the pending connection, and the frame
    // below, in which it could still become a client.
    if (without_client)
      driver.world().resource_mut<quarvel::network::PendingConnection>()->server_addr.reset();
    engine::Duration elapsed = driver.world().resource<engine::Time>().elapsed;
    // Fills the clock up to the next multiple of 250 ms: at 1.1 s the remainder is 100 ms, so the
    // frame lasts 150 ms and ends at 1.25 s. On an exact multiple it is a full 250 ms, never zero.
    driver.frame(250ms - elapsed % 250ms);
    ASSERT_EQ(driver.state(), AppState::Connecting);
  }
  // Runs quarter-second frames until `seconds` have passed since the screen opened.
  void run_until(double seconds) {
    while (elapsed() < seconds) driver.frame(250ms);
  }
  // Reads the screen's own start time, which is an optional, so `open()` must have run first.
  double elapsed() {
    return driver.world().resource<engine::Time>().elapsed_seconds() -
           *driver.world().resource<ConnectionProgress>().start_time;
  }
  std::string status() {
    return driver.world().get<engine::ui::Text>(driver.single<ConnectingStatusText>())->value;
  }
  // Null while the world holds no client, so the tests that dereference it need one to have been
  // made.
  const quarvel::network::NetworkClient* client() {
    return driver.world().get_resource<quarvel::network::NetworkClient>();
  }

  // Members are built in this order and destroyed in reverse, so the capture begins after the
  // driver and server are up and ends before them.
  test::ClientDriver driver;
  test::TestServer server;
  engine::log::Capture capture;
};

TEST_F(ConnectingScreenTest, StaysConnectingUntilTheTimeOutIsStrictlyPassed) {
  open();
  run_until(0.5);
  EXPECT_EQ(status(), "Connecting to server...");
  // Exactly 3 s still shows the first text; the next quarter second changes it, so the limit
  // itself does not count as passed.
  run_until(3.0);
  EXPECT_EQ(status(), "Connecting to server...");
  run_until(3.25);
  EXPECT_EQ(status(), "Still connecting...");
  run_until(10.0);
  EXPECT_EQ(driver.world().resource<MainMenuInput>().error_message, std::nullopt);
  // This frame reaches 10.25 s, the first step beyond 10 s. The message is already set while the
  // state is still Connecting.
  driver.frame(250ms);
  EXPECT_EQ(driver.state(), AppState::Connecting);
  EXPECT_EQ(driver.world().resource<MainMenuInput>().error_message, "Connection timed out");
  driver.frame();
  EXPECT_EQ(driver.state(), AppState::MainMenu);
  EXPECT_TRUE(capture.contains("Connection timed out"));
  // The client that was still connecting is ended on the way back.
  EXPECT_TRUE(capture.contains("Disconnecting client (cancelled or failed connection)"));
  ASSERT_NE(client(), nullptr);
  EXPECT_TRUE(client()->is_disconnected());
  EXPECT_TRUE(driver.app().entities_with<ConnectingScreen>().empty());
}

TEST_F(ConnectingScreenTest, WithoutAClientSaysSoAfterOneSecond) {
  open(/*without_client=*/true);
  run_until(1.0);
  EXPECT_EQ(status(), "Connecting to server...");
  run_until(1.25);
  EXPECT_EQ(status(), "Initializing connection...");
  // The last of these frames stores the time-out message, and the single frame after it brings the
  // menu back.
  run_until(10.25);
  driver.frame();
  EXPECT_EQ(driver.state(), AppState::MainMenu);
  EXPECT_EQ(driver.world().resource<MainMenuInput>().error_message, "Connection timed out");
  // No client was ever made, so there is nothing to end and nothing to log.
  EXPECT_FALSE(capture.contains("Disconnecting client"));
}

TEST_F(ConnectingScreenTest, IsDrawnWithItsOwnCameraAndCancelsByClick) {
  open();
  driver.frame(250ms);
  // The extra parentheses keep the macro from splitting its arguments at the comma in the template
  // list.
  EXPECT_EQ((driver.app().entities_with<ConnectingCamera, engine::render::Camera2d>().size()), 1u);
  engine::Entity cancel = driver.single<ConnectingCancelButton>();
  EXPECT_TRUE(driver.world().get<engine::ui::ComputedNode>(cancel)->visible);

  const auto* node = driver.world().get<engine::ui::ComputedNode>(cancel);
  // A node's position is its top left corner, so half the size added to it puts the cursor on the
  // button's centre.
  driver.world().resource_mut<engine::window::Window>()->cursor_position =
      node->position + node->size * 0.5f;
  driver.frame(250ms);
  EXPECT_EQ(driver.world().get<engine::ui::BackgroundColor>(cancel)->color,
            engine::ui::Color::srgb(0.25f, 0.25f, 0.28f));

  driver.click(cancel);
  EXPECT_EQ(driver.state(), AppState::MainMenu);
  EXPECT_EQ(driver.world().resource<MainMenuInput>().error_message, "Connection cancelled");
  EXPECT_TRUE(capture.contains("Connection cancelled by user"));
  EXPECT_TRUE(capture.contains("Disconnecting client (cancelled or failed connection)"));
  EXPECT_TRUE(client()->is_disconnected());
  EXPECT_TRUE(driver.app().entities_with<ConnectingCamera>().empty());
}

TEST_F(ConnectingScreenTest, FailsOnlyOnceItsOwnClientWasSeenConnecting) {
  open();
  run_until(0.5);
  // The client drops out by itself at 0.5 s, long before the time-out, so the message one frame
  // later can come only from the disconnect.
  driver.world().resource_mut<quarvel::network::NetworkClient>()->set_disconnected(
      engine::net::DisconnectReason::DisconnectedByPeer);
  driver.frame(250ms);
  EXPECT_EQ(driver.world().resource<MainMenuInput>().error_message, "Failed to connect to server");
  driver.frame(250ms);
  EXPECT_EQ(driver.state(), AppState::MainMenu);
  EXPECT_TRUE(capture.contains("Connection failed - client disconnected"));
  // The client had already disconnected, so the way back does not end it a second time.
  EXPECT_FALSE(capture.contains("Disconnecting client"));

  // A second attempt opens a fresh window while the old, disconnected client is replaced.
  open();
  // The flag must start out false for each attempt. Otherwise the old client, still disconnected,
  // could be taken for a failure of the new one.
  EXPECT_FALSE(driver.world().resource<ConnectionProgress>().saw_connecting);
  EXPECT_EQ(status(), "Connecting to server...");
  run_until(1.0);
  EXPECT_EQ(driver.state(), AppState::Connecting);
  ASSERT_NE(client(), nullptr);
  EXPECT_TRUE(client()->is_connecting());
  EXPECT_TRUE(driver.world().resource<ConnectionProgress>().saw_connecting);
}

}  // namespace
