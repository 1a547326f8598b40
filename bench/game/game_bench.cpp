// A headless client in a game with 1,000 world objects and 32 remote players, receiving a state
// delta that moves all of them every tick from a local server (physics, collision-sound and
// audio systems included; no renderer). Prints the client's CPU time and
// heap allocations per frame in the steady state.

#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "engine/log/log.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/app.hpp"
#include "src/bin/client/app_state.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/systems/startup_assets.hpp"
#include "src/network/client_resources.hpp"
#include "tests/support/allocation_counter/allocation_counter.hpp"
#include "tests/support/harness/harness.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"
#include "tests/support/test_server/test_server.hpp"

namespace {

namespace protocol = quarvel::protocol;
using protocol::ServerMessage;
using namespace std::chrono_literals;

constexpr int kPlayers = 32;
constexpr int kObjects = 1000;
constexpr engine::Duration kFrame = 16'667us;
constexpr int kWarmUpFrames = 120;
constexpr int kMeasuredFrames = 600;

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

protocol::PlayerState player(int i, int tick) {
  protocol::PlayerState state;
  state.id = protocol::PlayerId{static_cast<std::uint64_t>(i + 2)};
  const float angle = static_cast<float>(tick) * 0.01f + static_cast<float>(i);
  state.position = {std::cos(angle) * 10.0f, 1.25f, std::sin(angle) * 10.0f};
  state.yaw = angle;
  return state;
}

// The objects stand on a grid two units apart, each bobbing a little, so they move every tick
// without touching.
protocol::Vec3 object_position(int i, std::uint64_t tick) {
  const float bob = 0.2f * std::sin(static_cast<float>(tick) * 0.05f + static_cast<float>(i));
  return {static_cast<float>(i % 32) * 2.0f - 31.0f, 0.5f + bob,
          static_cast<float>(i / 32) * 2.0f - 31.0f};
}

ServerMessage delta(std::uint64_t tick) {
  ServerMessage::StateDelta message{tick};
  for (int i = 0; i < kPlayers; ++i) message.players.push_back(player(i, static_cast<int>(tick)));
  for (int i = 0; i < kObjects; ++i) {
    protocol::WorldObjectDelta object{protocol::WorldObjectId{static_cast<std::uint32_t>(i + 1)}};
    const float turn = static_cast<float>(i) + static_cast<float>(tick) * 0.01f;
    object.position = object_position(i, tick);
    object.rotation = protocol::Quat{0, std::sin(turn), 0, std::cos(turn)};
    message.world_objects.push_back(object);
  }
  return {std::move(message)};
}

}  // namespace

int main() {
  test::TempAppDirs dirs;
  test::TestServer server = test::TestServer::start().value();
  std::uint64_t client_id = 0;
  server.on_message([&](test::TestServer&, const test::ReceivedMessage& received) {
    if (received.message &&
        std::holds_alternative<protocol::ClientMessage::JoinRequest>(received.message->value))
      client_id = received.client_id;
  });

  test::HeadlessApp app;
  client::AppConfig config;
  config.cache_dir = quarvel::app_dirs::asset_cache_root();
  client::build_app(app, config, client::Presentation::Headless);
  // No sound files: the benchmark plays none (its objects never touch, nobody walks), and the
  // asset server's warning for each would flood the log.
  engine::log::set_filter("warn,engine::assets=error");
  app.insert_resource(client::systems::StartupDownloadConfig{.asset_host = "http://127.0.0.1:1"});
  app.insert_resource(client::systems::StartupAssetState{
      std::make_shared<client::systems::SharedStartupStatus>(), true});
  auto frame = [&] {
    app.update_by(kFrame);
    server.step(kFrame);
  };
  frame();
  auto pending = app.world().resource_mut<quarvel::network::PendingConnection>();
  pending->server_addr = server.address();
  pending->client_id = 1;
  app.world().resource_mut<engine::NextState<client::AppState>>()->set(
      client::AppState::Connecting);
  for (int i = 0; i < 300 && client_id == 0; ++i) frame();
  if (client_id == 0) {
    fmt::print(stderr, "the client never joined\n");
    return 1;
  }

  std::uint64_t tick = 1000;
  ServerMessage::Welcome welcome{};
  welcome.player_id = protocol::PlayerId{1};
  welcome.server_tick = tick;
  welcome.server_version = "bench";
  server.send(client_id, {welcome});
  server.send(client_id, {ServerMessage::WorldGeometry{}});
  ServerMessage::StateSnapshot snapshot{tick};
  for (int i = 0; i < kPlayers; ++i) {
    server.send(client_id,
                {ServerMessage::PlayerJoined{protocol::PlayerId{static_cast<std::uint64_t>(i + 2)},
                                             fmt::format("Player {}", i),
                                             {}}});
    snapshot.players.push_back(player(i, 0));
  }
  for (int i = 0; i < kObjects; ++i) {
    protocol::WorldObjectState object;
    object.id = protocol::WorldObjectId{static_cast<std::uint32_t>(i + 1)};
    object.object_type.value = protocol::WorldObjectType::DynamicBox{};
    object.position = object_position(i, tick);
    snapshot.world_objects.push_back(object);
  }
  server.send(client_id, {snapshot});

  std::vector<double> cpu;
  std::vector<long> allocated;
  for (int i = 0; i < kWarmUpFrames + kMeasuredFrames; ++i) {
    server.send(client_id, delta(++tick));
    server.step(kFrame);
    app.world().resource_mut<engine::TimeUpdateStrategy>()->manual = kFrame;
    test::start_counting_allocations();
    const double start = thread_cpu_seconds();
    app.update();
    const double spent = thread_cpu_seconds() - start;
    const long allocations = test::stop_counting_allocations();
    if (i < kWarmUpFrames) continue;
    cpu.push_back(spent * 1000.0);
    allocated.push_back(allocations);
  }

  const auto& state = app.world().resource<client::ClientState>();
  if (state.world_objects.size() != kObjects || state.player_entities.size() != kPlayers ||
      state.server_tick + 3 < tick) {
    fmt::print(stderr, "the client is not in step: {} objects, {} players, tick {} of {}\n",
               state.world_objects.size(), state.player_entities.size(), state.server_tick, tick);
    return 1;
  }
  std::sort(cpu.begin(), cpu.end());
  double mean = 0;
  for (double ms : cpu) mean += ms / static_cast<double>(cpu.size());
  std::sort(allocated.begin(), allocated.end());
  double mean_allocations = 0;
  for (auto n : allocated)
    mean_allocations += static_cast<double>(n) / static_cast<double>(allocated.size());
  fmt::print("game frame, {} objects and {} players moved every tick ({} frames):\n", kObjects,
             kPlayers, kMeasuredFrames);
  fmt::print(
      "  cpu time per frame: mean {:.3f} ms, median {:.3f} ms, p99 {:.3f} ms (target at most 2 "
      "ms)\n",
      mean, cpu[cpu.size() / 2], cpu[cpu.size() * 99 / 100]);
  fmt::print("  allocations per frame: mean {:.1f}, median {}, max {} (target 0)\n",
             mean_allocations, allocated[allocated.size() / 2], allocated.back());
  return 0;
}
