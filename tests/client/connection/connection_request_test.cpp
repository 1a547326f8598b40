/*
 * Checks what one connect request from the main menu does, from the typed address to the pending
 * connection, the saved login and the change of state. The tests write MainMenuInput directly
 * instead of typing, and the driver's host map decides what a look-up returns. A usable address
 * has to change all of these together, while an unusable one may only set the error message and
 * drop the request.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/log/log.hpp"
#include "src/bin/client/connection_request.hpp"
#include "src/bin/client/state.hpp"
#include "src/network/client_resources.hpp"
#include "tests/support/client_driver/client_driver.hpp"

namespace {

using client::AppState;
using client::ui::main_menu::MainMenuInput;
using engine::net::Address;

// The text must be a valid address literal, as the parse result is dereferenced unchecked.
Address address(const char* text) {
  return *Address::parse(text);
}

TEST(InitialMainMenuInput, TakesTheGivenNameOrTheDefaultOne) {
  test::ScopedEnv env;
  // The default name comes from USER, so it is pinned here. Only nullopt asks for the default; an
  // empty string counts as a given name and stays empty.
  env.set("USER", "from-env");
  MainMenuInput given = client::initial_main_menu_input("127.0.0.1:5000", "");
  EXPECT_EQ(given.username, "");
  EXPECT_EQ(given.server_address, "127.0.0.1:5000");
  EXPECT_FALSE(given.connect_requested);
  EXPECT_EQ(given.error_message, std::nullopt);
  EXPECT_EQ(client::initial_main_menu_input("x", std::nullopt).username, "from-env");
}

TEST(ConnectionRequest, ResolvesSavesAndEntersConnecting) {
  struct Case {
    const char* name;
    const char* username;
    const char* server_address;
    const char* resolved;
    std::vector<std::string> lookups;
  };
  const Case cases[] = {
      {"IPv4 literal, no look-up", " Ann\t", "127.0.0.1:7000", "127.0.0.1:7000", {}},
      {"IPv6 literal, no look-up", "Ann", "[::1]:7000", "[::1]:7000", {}},
      {"first IPv6 result", "Ann", "dual.test:7000", "[::1]:7002", {"dual.test:7000"}},
      {"first IPv4 result when there is no IPv6",
       "Ann",
       "four.test:7000",
       "127.0.0.2:7004",
       {"four.test:7000"}},
      {"leading spaces go to the resolver and are saved",
       "Ann",
       " spaced.test:7000",
       "127.0.0.1:7006",
       {" spaced.test:7000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new driver for each case, so look-ups and the saved login start out empty.
    test::ClientDriver driver;
    // IPv6 wins over list order: 7001 comes first but is IPv4, so 7002 is chosen. The ports differ
    // from the typed 7000, which shows that the whole resolved address is used.
    driver.hosts["dual.test"] = {address("127.0.0.1:7001"), address("[::1]:7002"),
                                 address("[::1]:7003")};
    driver.hosts["four.test"] = {address("127.0.0.2:7004"), address("127.0.0.1:7005")};
    // The key keeps its leading space because the host is looked up untrimmed, unlike the name,
    // where " Ann\t" becomes "Ann".
    driver.hosts[" spaced.test"] = {address("127.0.0.1:7006")};
    {
      auto input = driver.world().resource_mut<MainMenuInput>();
      input->username = c.username;
      input->server_address = c.server_address;
      input->connect_requested = true;
    }
    // Starts before the frame that handles the request, since the log line is written in that
    // frame.
    engine::log::Capture capture;
    driver.frame();

    EXPECT_EQ(driver.lookups, c.lookups);
    const auto& pending = driver.world().resource<quarvel::network::PendingConnection>();
    EXPECT_EQ(pending.server_addr, address(c.resolved));
    EXPECT_EQ(pending.client_id, 42u);
    const auto& state = driver.world().resource<client::ClientState>();
    EXPECT_EQ(state.player_name, "Ann");
    EXPECT_EQ(state.status_text, "Connecting to server...");
    // The address is saved as typed and not as resolved, so a later start looks the host up again.
    EXPECT_EQ(client::load_login_data(), (client::LoginData{"Ann", c.server_address}));
    EXPECT_TRUE(capture.contains(
        fmt::format("Connecting to {} (resolved: {}) as Ann", c.server_address, c.resolved)));
    EXPECT_FALSE(driver.world().resource<MainMenuInput>().connect_requested);
    // The request is handled in the frame above; the new state is only expected after one more.
    driver.frame();
    EXPECT_EQ(driver.state(), AppState::Connecting);
  }
}

TEST(ConnectionRequest, AnUnusableAddressOnlyShowsTheError) {
  // The first three use a known host and fail on the port: none given, one above the 16-bit
  // maximum of 65535, and a trailing space. The others are an unknown host and an empty text.
  const char* addresses[] = {"dual.test", "dual.test:65536", "dual.test:7000 ", "unknown.test:7000",
                             ""};
  for (const char* typed : addresses) {
    SCOPED_TRACE(typed);
    test::ClientDriver driver;
    driver.hosts["dual.test"] = {address("127.0.0.1:7001")};
    {
      auto input = driver.world().resource_mut<MainMenuInput>();
      input->server_address = typed;
      input->connect_requested = true;
    }
    driver.frame();
    // Two frames, as in the successful case, so a wrong change of state would have shown by now.
    driver.frame();
    const auto& input = driver.world().resource<MainMenuInput>();
    EXPECT_EQ(input.error_message, "Invalid server address or DNS lookup failed");
    EXPECT_FALSE(input.connect_requested);
    EXPECT_EQ(driver.state(), AppState::MainMenu);
    EXPECT_EQ(driver.world().resource<quarvel::network::PendingConnection>().server_addr,
              std::nullopt);
    EXPECT_EQ(driver.world().resource<client::ClientState>().status_text, "");
    EXPECT_FALSE(std::filesystem::exists(driver.dirs.config() / "quarvel" / "login.toml"));
  }
}

}  // namespace
