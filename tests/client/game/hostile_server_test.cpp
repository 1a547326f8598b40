// The client against a hostile server: floods of valid game messages, each row of the table as
// a hostile server sent them to an earlier build, which froze for seconds and grew by gigabytes.
// The client must stay joined, keep its frames short, its memory and its log bounded. The
// counts are cut down to keep the suite fast where the full ones only take longer to send; the
// same floods at full size run by hand: a scenario with the `flood` step for the test server
// program (quarvel-test-server --scenario FILE).

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log/log.hpp"
#include "src/bin/client/net/limits.hpp"
#include "src/bin/client/ui/chat/chat_state.hpp"
#include "src/network/client_resources.hpp"
#include "tests/client/game/game_driver.hpp"
#include "tests/support/hostile_peer/hostile_peer.hpp"
#include "tests/support/test_server/flood.hpp"

namespace {

using namespace std::chrono_literals;
using test::GameDriver;

struct FloodCase {
  std::string name;
  std::string flood;  // the scenario's flood step
};

std::string case_name(const testing::TestParamInfo<FloodCase>& info) {
  return info.param.name;
}

struct FloodFigures {
  double frame_p99_ms = 0;  // main-thread time of a frame, past the flood's first second
  double memory_growth_mb = 0;
  double log_kb = 0;
  bool joined = false;
};

// What reaches the log at the default filter: each line with its time, level and target.
double log_kilobytes(const engine::log::Capture& log) {
  std::size_t bytes = 0;
  for (const auto& line : log.lines())
    if (line.level <= engine::log::Level::Info)
      bytes += 36 + line.target.size() + line.message.size();
  return static_cast<double>(bytes) / 1024.0;
}

double p99(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

bool flood_over(GameDriver& game) {
  const auto& lines = game.world().resource<client::ui::chat::ChatState>().messages;
  return !lines.empty() && lines.back().text == test::kFloodOver;
}

// Joins, lets the server flood (from a second after the join), and plays on a second past the
// moment the client has taken the whole flood. Frames are measured in main-thread time from the
// flood's first second on, so other work on the machine does not count.
FloodFigures play_through(GameDriver& game) {
  FloodFigures figures;
  game.join();
  engine::log::Capture log;
  const std::size_t before = test::resident_bytes();
  std::size_t peak = before;
  std::vector<double> frame_ms;
  int frame = 0, after_flood = 0;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (after_flood < 60 && std::chrono::steady_clock::now() < deadline) {
    const auto cpu = test::thread_cpu_time();
    game.app.update_by(GameDriver::kFrame);
    const auto spent = test::thread_cpu_time() - cpu;
    game.server.step(GameDriver::kFrame);
    peak = std::max(peak, test::resident_bytes());
    if (++frame > 120) frame_ms.push_back(std::chrono::duration<double, std::milli>(spent).count());
    if (after_flood > 0 || flood_over(game)) ++after_flood;
  }
  EXPECT_EQ(after_flood, 60) << "the client had not taken the flood within a minute";
  figures.frame_p99_ms = p99(frame_ms);
  figures.memory_growth_mb = static_cast<double>(peak - before) / (1024.0 * 1024.0);
  figures.log_kb = log_kilobytes(log);
  const auto* connection = game.world().get_resource<quarvel::network::NetworkClient>();
  figures.joined = game.app_state() == client::AppState::InGame && connection &&
                   connection->is_connected() && game.state().local_player_id.has_value();
  return figures;
}

class HostileServer : public testing::TestWithParam<FloodCase> {};

TEST_P(HostileServer, TheClientStaysJoinedWithShortFramesBoundedMemoryAndABoundedLog) {
  GameDriver game(fmt::format("{}1 {}\n", test::kFlatGroundGame, GetParam().flood));
  const FloodFigures figures = play_through(game);
  std::printf("%s: frame p99 %.1f ms, memory growth %.1f MB, log %.1f KB\n",
              GetParam().name.c_str(), figures.frame_p99_ms, figures.memory_growth_mb,
              figures.log_kb);
  EXPECT_TRUE(figures.joined);
  EXPECT_LT(figures.frame_p99_ms, 100.0);
  EXPECT_LT(figures.memory_growth_mb, 256.0);
  EXPECT_LT(figures.log_kb, 1024.0);
  EXPECT_LE(game.state().world_objects.size(), client::net::kMaxWorldObjects);
  EXPECT_LT(game.state().player_entities.size(), client::net::kMaxPlayers);
  EXPECT_LE(game.state().player_names.size(), client::net::kMaxPlayers);
}

// A snapshot or a flood of spawns larger than a frame's budget is taken over several frames in
// the order it came: each frame spawns at most kMaxSpawnsPerFrame, what is spawned is always
// the first of what was sent, and the line sent after the flood shows only once all of it is in.
TEST(HostileServerBudget, ASnapshotOrSpawnFloodIsTakenOverFramesInOrder) {
  using client::net::kMaxSpawnsPerFrame;
  using client::net::kMinMessagesPerFrame;
  constexpr std::size_t kObjects = 1300;
  for (const std::string_view kind : {"snapshot", "spawns"}) {
    SCOPED_TRACE(kind);
    GameDriver game(
        fmt::format("{}1 flood kind={} count={}\n", test::kFlatGroundGame, kind, kObjects));
    game.join();
    // How many of the flood's objects are in, when they are the first that many it sent.
    const auto taken = [&] {
      const auto& objects = game.state().world_objects;
      std::size_t count = 0;
      while (objects.contains(
          quarvel::protocol::WorldObjectId{static_cast<std::uint32_t>(1'000'000 + count)}))
        ++count;
      EXPECT_EQ(count, objects.size()) << "an object spawned before one sent earlier";
      return count;
    };
    std::vector<std::size_t> steps;
    std::size_t before = taken();
    ASSERT_TRUE(game.play_until([&] {
      const std::size_t now = taken();
      if (now != before) steps.push_back(now - before);
      before = now;
      if (flood_over(game)) {
        EXPECT_EQ(now, kObjects) << "the line after the flood came first";
      }
      return flood_over(game);
    }));
    EXPECT_EQ(before, kObjects);
    EXPECT_GE(steps.size(), 3u);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_LE(steps[i], kMaxSpawnsPerFrame);
      // A snapshot arrives whole: each frame after its first (which may have taken other
      // messages before it) takes its share until the last, whatever the time.
      if (kind == "snapshot" && i > 0 && i + 1 < steps.size()) {
        EXPECT_GE(steps[i], kMinMessagesPerFrame - 1);
      }
    }
  }
}

// The rows of the table, at these sizes in the suite.
INSTANTIATE_TEST_SUITE_P(
    Floods, HostileServer,
    testing::Values(FloodCase{"HugeSnapshot", "flood kind=snapshot count=200000 size=20000"},
                    FloodCase{"SpawnFlood", "flood kind=spawns count=46590"},
                    FloodCase{"AbsurdNumbers", "flood kind=absurd count=2000"},
                    FloodCase{"MegabyteTexts", "flood kind=texts count=10 size=1000000"},
                    FloodCase{"JoinFlood", "flood kind=joins count=20000 size=1000"},
                    FloodCase{"AssetListFlood", "flood kind=asset_lists count=20 size=10000"},
                    FloodCase{"SoundFlood", "flood kind=sounds count=20000"},
                    FloodCase{"SeatGrabAshFlood", "flood kind=actions count=100000"},
                    FloodCase{"ChatFlood", "flood kind=chat count=300 size=100000"}),
    case_name);

}  // namespace
