// Rich presence against a stand-in for the desktop chat application's socket in the test's own
// runtime folder, while the client goes from the menu into a game and out of focus.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/diagnostics.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/systems/discord_rpc.hpp"
#include "tests/client/game/game_driver.hpp"
#include "tests/support/fake_presence_server/fake_presence_server.hpp"

namespace {

using client::systems::DiscordRpcClient;
using test::FakePresenceServer;
using test::GameDriver;

constexpr std::string_view kScenario = R"(
0 welcome
0 piece name=Ground shape=plane
0 geometry
0 join id=900 name=Bot pos=3,1,0
0 snapshot spawn=0,1.2575,0
0 joined
)";

using Shown = std::pair<std::string, std::string>;  // state, details

// Every activity the server was sent, in order.
std::vector<Shown> activities(const FakePresenceServer& server) {
  std::vector<Shown> shown;
  for (const auto& frame : server.received)
    if (frame.json.contains("cmd") && frame.json["cmd"] == "SET_ACTIVITY")
      shown.emplace_back(frame.json["args"]["activity"]["state"],
                         frame.json["args"]["activity"]["details"]);
  return shown;
}

struct PresenceGame {
  PresenceGame() : game(kScenario), server(game.client.dirs.runtime()) {
    game.world().resource_mut<DiscordRpcClient>()->application_id = "1234";
  }
  void frames(int count) {
    for (int i = 0; i < count; ++i) {
      game.frame();
      server.service();
    }
  }
  void set_enabled(bool enabled) {
    game.world().resource_mut<client::GameSettings>()->discord_rpc_enabled = enabled;
  }
  GameDriver game;
  FakePresenceServer server;
};

TEST(Presence, TheMenuTheConnectionAndTheGameAreShownInOrderAndFocusWithThem) {
  PresenceGame p;
  p.frames(3);
  ASSERT_EQ(activities(p.server), (std::vector<Shown>{{"In Main Menu", "Browsing servers"}}));
  EXPECT_EQ(p.server.received.at(0).json["client_id"], "1234");

  p.game.join();
  ASSERT_TRUE(p.game.play_until([&] {
    p.server.service();
    return !activities(p.server).empty() &&
           activities(p.server).back() == Shown{"Playing with 2 players", "In Game"};
  }));
  const auto shown = activities(p.server);
  EXPECT_EQ(shown.at(1), (Shown{"Connecting...", "Joining a server"}));
  for (std::size_t i = 2; i < shown.size(); ++i)
    EXPECT_TRUE(shown[i].first.starts_with("Playing")) << shown[i].first;

  // Out of focus: the details change once.
  const std::size_t before = shown.size();
  p.game.world().insert_resource(engine::window::Window{.focused = false});
  p.frames(10);
  EXPECT_EQ(activities(p.server).size(), before + 1);
  EXPECT_EQ(activities(p.server).back(), (Shown{"Playing with 2 players", "Tabbed Out"}));

  p.game.leave();
  p.frames(2);
  EXPECT_EQ(activities(p.server).back(), (Shown{"In Main Menu", "Browsing servers"}));
  EXPECT_EQ(p.server.connections, 1);
}

TEST(Presence, TheSettingOpensAndClosesTheConnection) {
  PresenceGame p;
  p.set_enabled(false);
  p.frames(5);
  EXPECT_EQ(p.server.connections, 0);
  p.set_enabled(true);
  p.frames(3);
  EXPECT_TRUE(p.server.connected());
  EXPECT_EQ(activities(p.server).size(), 1u);
  p.set_enabled(false);
  p.frames(2);
  EXPECT_FALSE(p.server.connected());
  // On again: the forgotten presence is sent again.
  p.set_enabled(true);
  p.frames(3);
  EXPECT_EQ(p.server.connections, 2);
  EXPECT_EQ(activities(p.server),
            (std::vector<Shown>{{"In Main Menu", "Browsing servers"},
                                {"In Main Menu", "Browsing servers"}}));
}

TEST(Presence, AChatApplicationThatNeverAnswersCostsNoFrameAnyTime) {
  PresenceGame p;
  p.server.answer_handshake = false;
  std::vector<std::chrono::nanoseconds> took;
  for (int i = 0; i < 30; ++i) {
    p.frames(1);
    for (const auto& time : p.game.world().resource<engine::SystemTimes>().last_frame)
      if (time.name.ends_with("update_discord_presence")) took.push_back(time.duration);
  }
  // One handshake waits for its answer over the frames; none of them waits with it. A busy
  // machine may hold up any one frame for tens of milliseconds, which is not the system
  // waiting: so the typical frame is held to 5 ms (a wait in every frame shows there), and the
  // longest to far less than any wait for a silent peer would last.
  EXPECT_EQ(p.server.connections, 1);
  EXPECT_FALSE(p.game.world().resource<DiscordRpcClient>().connected);
  ASSERT_EQ(took.size(), 30u);  // the system was timed in every frame
  std::ranges::sort(took);
  EXPECT_LT(took[took.size() / 2], std::chrono::milliseconds(5));
  EXPECT_LT(took.back(), std::chrono::milliseconds(500));
}

}  // namespace
