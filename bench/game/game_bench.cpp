// A headless client in a game with 1,000 world objects and 32 remote players, receiving a state
// delta that moves all of them every tick from a local server, while its own player walks in
// circles over the ground and a low platform (physics, character controller, collision-sound and
// audio systems included; no renderer). Prints the client's CPU time and heap allocations per
// frame in the steady state, then the same with the chat, scoreboard and network graph up (the
// allocations also over just the frames where the graph took a sample, which rewrites its text
// and moves its bars), and how many UI nodes those rebuild in frames where nothing they show
// changed. A third run holds one of the objects with the physics gun (its beam drawn, its
// target sent 60 times a second) and aims the tool gun over all the objects every frame. A
// fourth has eight remote players holding cigarettes and exhaling in turn, and two urinating. A
// fifth shows the debug overlay (F3), the objects' boxes (B) and the server metrics (F6). A
// sixth, stepped alongside, is the plain game grown to the object and player counts given on
// the command line (`bench_game [objects [players]]`, by default as many objects as a server may
// send, 16,384, and 128 players): the cost of each further object is the slope between the two.

#include <fmt/format.h>
#include <time.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <vector>

#include "engine/log/log.hpp"
#include "engine/physics/components.hpp"
#include "engine/render/particle_simulation.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/input.hpp"
#include "engine/window/sdl_events.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/app.hpp"
#include "src/bin/client/app_state.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/gameplay/cigarette_viewmodel.hpp"
#include "src/bin/client/gameplay/physgun_beam.hpp"
#include "src/bin/client/gameplay/physgun_state.hpp"
#include "src/bin/client/gameplay/smoke.hpp"
#include "src/bin/client/gameplay/toolgun.hpp"
#include "src/bin/client/gameplay/urine.hpp"
#include "src/bin/client/net/limits.hpp"
#include "src/bin/client/net/server_metrics.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/systems/debug_boxes.hpp"
#include "src/bin/client/systems/debug_state.hpp"
#include "src/bin/client/systems/startup_assets.hpp"
#include "src/bin/client/ui/chat/chat_state.hpp"
#include "src/bin/client/ui/net_graph/net_graph.hpp"
#include "src/bin/client/ui/scoreboard/scoreboard.hpp"
#include "src/network/client_resources.hpp"
#include "src/protocol/ids.hpp"
#include "tests/support/allocation_counter/allocation_counter.hpp"
#include "tests/support/harness/harness.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"
#include "tests/support/test_server/test_server.hpp"

namespace {

namespace protocol = quarvel::protocol;
using protocol::ServerMessage;
using namespace std::chrono_literals;

// The world of every game but the grown one.
struct Scale {
  int objects = 1000;
  int players = 32;
};
constexpr Scale kUsual;
constexpr engine::Duration kFrame = 16'667us;
constexpr int kWarmUpFrames = 120;
constexpr int kMeasuredFrames = 600;
constexpr protocol::PlayerId kLocalPlayer{1};
// The local player starts facing -Z and turns right by this much mouse motion every frame: at
// walking speed a circle of about 7 units radius beside the objects' grid, which climbs onto a
// low platform and steps down from it on every lap, the first time within the warm-up.
constexpr float kTurnPerFrame = 8.0f;
constexpr protocol::Vec3 kLocalStart{-7.0f, 1.3f, 44.0f};
constexpr protocol::Vec3 kPlatformCentre{0.4f, 0.25f, 36.6f};
constexpr protocol::Vec3 kPlatformHalfExtents{2.5f, 0.25f, 1.5f};

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Remote players 0 to 7 smoke in the smoking game, 8 and 9 urinate.
constexpr int kSmokers = 8;
constexpr int kStreams = 2;
// A smoker exhales a 4 s toke (2 s of smoke) every 3 s, the smokers a little apart.
constexpr int kSmokeCycleFrames = 180;
constexpr int kSmokeWarmUpFrames = 600;

protocol::PlayerState player(int i, int tick, bool smoking = false) {
  protocol::PlayerState state;
  state.id = protocol::PlayerId{static_cast<std::uint64_t>(i + 2)};
  if (smoking && i < kSmokers) state.equipped_weapon = protocol::EquippedWeapon::Cigarette;
  state.is_urinating = smoking && i >= kSmokers && i < kSmokers + kStreams;
  const float angle = static_cast<float>(tick) * 0.01f + static_cast<float>(i);
  state.position = {std::cos(angle) * 10.0f, 1.25f, std::sin(angle) * 10.0f};
  state.yaw = angle;
  return state;
}

// The objects hover over the ground on a grid two units apart, each bobbing a little, so they
// move every tick without touching each other or the ground. Rows past the first 32 go on
// towards -Z, away from the local player's circle.
protocol::Vec3 object_position(int i, std::uint64_t tick) {
  const float bob = 0.2f * std::sin(static_cast<float>(tick) * 0.05f + static_cast<float>(i));
  const int row = i / 32;
  const float z = row < 32 ? static_cast<float>(row) * 2.0f - 31.0f
                           : -31.0f - static_cast<float>(row - 31) * 2.0f;
  return {static_cast<float>(i % 32) * 2.0f - 31.0f, 0.75f + bob, z};
}

ServerMessage delta(std::uint64_t tick, bool smoking, Scale scale) {
  ServerMessage::StateDelta message{tick};
  for (int i = 0; i < scale.players; ++i)
    message.players.push_back(player(i, static_cast<int>(tick), smoking));
  for (int i = 0; i < scale.objects; ++i) {
    protocol::WorldObjectDelta object{protocol::WorldObjectId{static_cast<std::uint32_t>(i + 1)}};
    const float turn = static_cast<float>(i) + static_cast<float>(tick) * 0.01f;
    object.position = object_position(i, tick);
    object.rotation = protocol::Quat{0, std::sin(turn), 0, std::cos(turn)};
    message.world_objects.push_back(object);
  }
  return {std::move(message)};
}

// What one run measured over its steady frames.
struct Run {
  std::vector<double> cpu_ms;
  std::vector<long> allocations;
  std::vector<long> sample_allocations;  // in the frames where the network graph took a sample
  long rebuilt_nodes = 0;                // UI nodes spawned or despawned
  int frames_with_rebuilds = 0;
};

// The UI nodes alive now, as sorted ids.
std::vector<std::uint64_t> ui_nodes(engine::World& world) {
  std::vector<std::uint64_t> ids;
  for (auto [entity] : world.query<engine::Entity, engine::With<engine::ui::Node>>())
    ids.push_back(entity.bits());
  std::sort(ids.begin(), ids.end());
  return ids;
}

long changed_nodes(const std::vector<std::uint64_t>& before,
                   const std::vector<std::uint64_t>& after) {
  std::vector<std::uint64_t> difference;
  std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                std::back_inserter(difference));
  return static_cast<long>(difference.size());
}

double mean_of(const std::vector<double>& values) {
  double mean = 0;
  for (double v : values) mean += v / static_cast<double>(values.size());
  return mean;
}

enum class Extra { None, Overlays, Holding, Smoking, Debug };

// A client in a game with the cursor captured, and its server. With overlays, the chat holds
// 100 lines, Tab is held so the scoreboard lists the 32 players, and the network graph is shown.
// Holding, the physics gun holds the first object and the tool gun aims along the view after
// every frame. Smoking, eight remote players hold cigarettes and exhale in turn and two urinate.
class Game {
 public:
  explicit Game(Extra extra, Scale scale = kUsual)
      : scale_(scale),
        overlays_(extra == Extra::Overlays),
        holding_(extra == Extra::Holding),
        smoking_(extra == Extra::Smoking),
        debug_(extra == Extra::Debug) {
    server_.on_message([this](test::TestServer&, const test::ReceivedMessage& received) {
      if (received.message &&
          std::holds_alternative<protocol::ClientMessage::JoinRequest>(received.message->value))
        client_id_ = received.client_id;
    });
    client::AppConfig config;
    config.cache_dir = quarvel::app_dirs::asset_cache_root();
    client::build_app(app_, config, client::Presentation::Headless);
    engine::window::add_input_types(app_);
    // No sound files: the benchmark plays none (its objects never touch, and its player's
    // footsteps find no samples), and the asset server's warning for each would flood the log.
    engine::log::set_filter("warn,engine::assets=error");
    app_.insert_resource(
        client::systems::StartupDownloadConfig{.asset_host = "http://127.0.0.1:1"});
    app_.insert_resource(client::systems::StartupAssetState{
        std::make_shared<client::systems::SharedStartupStatus>(), true});
  }

  // Connects and sends the world: the objects, the players and, with overlays, what they show.
  bool join() {
    const auto frame = [this] {
      app_.update_by(kFrame);
      server_.step(kFrame);
    };
    frame();
    auto pending = app_.world().resource_mut<quarvel::network::PendingConnection>();
    pending->server_addr = server_.address();
    pending->client_id = 1;
    app_.world().resource_mut<engine::NextState<client::AppState>>()->set(
        client::AppState::Connecting);
    for (int i = 0; i < 300 && client_id_ == 0; ++i) frame();
    if (client_id_ == 0) return false;

    ServerMessage::Welcome welcome{};
    welcome.player_id = kLocalPlayer;
    welcome.server_tick = tick_;
    welcome.server_version = "bench";
    server_.send(client_id_, {welcome});
    ServerMessage::WorldGeometry geometry;
    protocol::StaticGeometryDef ground;
    ground.name = "ground";
    ground.shape.value = protocol::GeometryShape::GroundPlane{0.0f};
    geometry.world.geometry.push_back(ground);
    protocol::StaticGeometryDef platform;
    platform.name = "platform";
    platform.shape.value = protocol::GeometryShape::Box{kPlatformHalfExtents};
    platform.position = kPlatformCentre;
    platform.rotation = protocol::Quat{0, 0, 0, 1};
    geometry.world.geometry.push_back(platform);
    server_.send(client_id_, {geometry});
    ServerMessage::StateSnapshot snapshot{tick_};
    protocol::PlayerState local;
    local.id = kLocalPlayer;
    local.position = kLocalStart;
    snapshot.players.push_back(local);
    for (int i = 0; i < scale_.players; ++i) {
      server_.send(client_id_, {ServerMessage::PlayerJoined{
                                   protocol::PlayerId{static_cast<std::uint64_t>(i + 2)},
                                   fmt::format("Player {}", i),
                                   {}}});
      snapshot.players.push_back(player(i, 0));
    }
    for (int i = 0; i < scale_.objects; ++i) {
      protocol::WorldObjectState object;
      object.id = protocol::WorldObjectId{static_cast<std::uint32_t>(i + 1)};
      object.object_type.value = protocol::WorldObjectType::DynamicBox{};
      object.position = object_position(i, tick_);
      snapshot.world_objects.push_back(object);
    }
    server_.send(client_id_, {snapshot});

    app_.world().resource_mut<client::CursorLocked>()->value = true;
    app_.world().resource_mut<engine::input::ButtonInput<engine::input::KeyCode>>()->press(
        engine::input::KeyCode::KeyW);
    if (overlays_) {
      app_.world().resource_mut<engine::input::ButtonInput<engine::input::KeyCode>>()->press(
          engine::input::KeyCode::Tab);
      app_.world().resource_mut<client::ui::net_graph::NetGraphState>()->visible = true;
    }
    if (holding_)
      app_.world().resource_mut<client::gameplay::physgun::PhysgunState>()->held_object =
          protocol::WorldObjectId{1};
    if (debug_) {
      auto debug = app_.world().resource_mut<client::systems::DebugState>();
      debug->show_overlay = true;
      debug->show_bounding_boxes = true;
      app_.world().resource_mut<client::net::ServerMetricsState>()->visible = true;
    }
    return true;
  }

  // Frame `i`: a delta from the server, then the client's frame, measured after the warm-up.
  void frame(int i) {
    // The lines arrive just before the measured frames, which stay within their 10 s unfaded.
    if (overlays_ && i == kWarmUpFrames - 1) {
      auto chat = app_.world().resource_mut<client::ui::chat::ChatState>();
      for (int line = 0; line < 100; ++line)
        client::ui::chat::add_chat_message(*chat, fmt::format("Player {}", line % scale_.players),
                                           fmt::format("line {} of the chat", line),
                                           engine::ui::Color::white());
    }
    if (smoking_) smoke();
    if (debug_) send_metrics(i);
    server_.send(client_id_, delta(++tick_, smoking_, scale_));
    server_.step(kFrame);
    app_.world().resource_mut<engine::TimeUpdateStrategy>()->manual = kFrame;
    app_.world().write_message(engine::input::MouseMotion{{kTurnPerFrame, 0.0f}});
    if (i >= kWarmUpFrames) nodes_ = ui_nodes(app_.world());
    const std::size_t write_index_before = graph_write_index();
    test::start_counting_allocations();
    const double start = thread_cpu_seconds();
    app_.update();
    const double spent = thread_cpu_seconds() - start;
    long allocations = test::stop_counting_allocations();
    if (holding_) aim_tool_gun(i);
    if (i < kWarmUpFrames) return;
    measured.cpu_ms.push_back(spent * 1000.0);
    measured.allocations.push_back(allocations);
    if (graph_write_index() != write_index_before)
      measured.sample_allocations.push_back(allocations);
    // A sample sent in frame i arrives in frame i + 1, where receiving it allocates whatever the
    // panels show.
    if (debug_ && i % 60 != 1) most_without_sample = std::max(most_without_sample, allocations);
    const long changed = changed_nodes(nodes_, ui_nodes(app_.world()));
    measured.rebuilt_nodes += changed;
    measured.frames_with_rebuilds += changed > 0;
  }

  // A server performance sample every second, as a server sends them. The first one's tick
  // number holds every digit: a glyph is rasterised into the atlas (an allocation) the first
  // time it is drawn, and a client that has shown the panel for a while has drawn them all.
  void send_metrics(int i) {
    if (i % 60 != 0) return;
    protocol::ServerPerformanceMetrics sample;
    sample.tick_duration_us = 2000 + static_cast<std::uint64_t>(i / 60 % 7) * 300;
    sample.target_tick_rate = 60;
    sample.actual_tick_rate = 60;
    sample.player_count = static_cast<std::uint32_t>(scale_.players + 1);
    sample.world_object_count = static_cast<std::uint32_t>(scale_.objects);
    sample.uptime_secs = i / 60.0;
    sample.current_tick = i == 0 ? 1234567890 : tick_;
    server_.send(client_id_, {ServerMessage::ServerMetrics{sample}});
  }

  // Whether the overlay shows what the camera looks at, and every object has its box.
  bool debug_shown() {
    auto& world = app_.world();
    return world.query<engine::Entity, engine::With<client::systems::DebugBoundingBox>>().count() ==
               static_cast<std::size_t>(scale_.objects) &&
           world.resource<client::net::ServerMetricsState>().latest.has_value();
  }

  // Each smoker's exhale, its end and its next toke, in turn.
  void smoke() {
    using Action = protocol::CigaretteAction;
    for (int s = 0; s < kSmokers; ++s) {
      const int phase = (smoke_frame_ + s * kSmokeCycleFrames / kSmokers) % kSmokeCycleFrames;
      std::optional<Action> action;
      if (phase == 0) action = Action{Action::StartExhaling{4.0f}};
      if (phase == 150) action = Action{Action::StopExhaling{}};
      if (phase == 160) action = Action{Action::StartToking{}};
      if (action)
        server_.send(client_id_,
                     {ServerMessage::PlayerActionBroadcast{
                         protocol::PlayerId{static_cast<std::uint64_t>(s + 2)}, *action}});
    }
    ++smoke_frame_;
  }

  // Whether the smokers' cigarettes, smoke and streams are all there.
  bool smoking_shown() {
    namespace weapons = client::gameplay::weapons;
    auto count = [&]<class C>() {
      return app_.world().query<engine::Entity, engine::With<C>>().count();
    };
    const auto cigarettes = count.operator()<weapons::RemoteCigaretteViewmodel>();
    const auto smoke = count.operator()<weapons::RemoteSmokeEffect>();
    const auto streams = count.operator()<client::gameplay::urine::UrineStream>();
    std::size_t particles = 0;
    for (auto [state] : app_.world().query<const engine::render::ParticleState>())
      particles += state.particles.size();
    fmt::print("  {} cigarettes, {} smoke emitters, {} streams, {} particles alive\n", cigarettes,
               smoke, streams, particles);
    return cigarettes == kSmokers && smoke >= kSmokers && streams == kStreams;
  }

  // The tool gun's aim along the view over every object, as a click takes it.
  void aim_tool_gun(int i) {
    namespace weapons = client::gameplay::weapons;
    auto camera = app_.world()
                      .query<const engine::GlobalTransform, engine::With<client::MainCamera>>()
                      .single();
    if (!camera) return;
    const glm::mat4& view = std::get<0>(*camera).matrix;
    const glm::vec3 origin(view[3]), forward = -glm::normalize(glm::vec3(view[2]));
    test::start_counting_allocations();
    const double start = thread_cpu_seconds();
    const float distance = weapons::aim_distance(app_.world(), origin, forward);
    const auto aimed = weapons::find_aimed_object(app_.world(), origin, forward);
    const double spent = thread_cpu_seconds() - start;
    const long allocations = test::stop_counting_allocations();
    if (i < kWarmUpFrames || distance < 0 || (aimed && aimed->position.y < -1e9f)) return;
    aim_us.push_back(spent * 1e6);
    aim_allocations = std::max(aim_allocations, allocations);
  }

  // Whether the client followed every delta (and showed the scoreboard when it should).
  bool in_step() {
    const auto& state = app_.world().resource<client::ClientState>();
    if (state.world_objects.size() != static_cast<std::size_t>(scale_.objects) ||
        state.player_entities.size() != static_cast<std::size_t>(scale_.players) ||
        state.server_tick + 3 < tick_) {
      fmt::print(stderr, "the client is not in step: {} objects, {} players, tick {} of {}\n",
                 state.world_objects.size(), state.player_entities.size(), state.server_tick,
                 tick_);
      return false;
    }
    const auto player =
        app_.world()
            .query<const engine::physics::LinearVelocity, engine::With<protocol::LocalPlayer>>()
            .single();
    if (!player || glm::length(std::get<0>(*player).value) < 1.0f) {
      fmt::print(stderr, "the local player is not walking\n");
      return false;
    }
    if (overlays_ &&
        app_.world().resource<client::ui::scoreboard::ScoreboardState>().content_hash == 0) {
      fmt::print(stderr, "the scoreboard was never shown\n");
      return false;
    }
    std::sort(measured.cpu_ms.begin(), measured.cpu_ms.end());
    std::sort(measured.allocations.begin(), measured.allocations.end());
    std::sort(measured.sample_allocations.begin(), measured.sample_allocations.end());
    if (holding_ &&
        (!app_.world().resource<client::gameplay::physgun::PhysgunState>().held_object ||
         beams() != 1)) {
      fmt::print(stderr, "the physics gun holds nothing or draws no beam\n");
      return false;
    }
    if (overlays_ && measured.sample_allocations.empty()) {
      fmt::print(stderr, "the network graph took no sample\n");
      return false;
    }
    return true;
  }

  Run measured;
  std::vector<double> aim_us;  // the tool gun's aim, microseconds
  long aim_allocations = 0;    // the most in one aim
  long most_without_sample = 0;  // debug views: the most in a frame no metrics sample reached

 private:
  std::size_t beams() {
    std::size_t count = 0;
    for ([[maybe_unused]] auto item :
         app_.world().query<engine::Entity, engine::With<client::gameplay::physgun::PhysgunBeam>>())
      ++count;
    return count;
  }

  // The slot for the network graph's next sample: it moves with every sample taken.
  std::size_t graph_write_index() {
    return app_.world().resource<client::ui::net_graph::NetGraphState>().write_index;
  }

  Scale scale_;
  bool overlays_;
  bool holding_;
  bool smoking_;
  bool debug_;
  int smoke_frame_ = 0;
  test::TempAppDirs dirs_;
  test::TestServer server_ = test::TestServer::start().value();
  test::HeadlessApp app_;
  std::uint64_t client_id_ = 0;
  std::uint64_t tick_ = 1000;
  std::vector<std::uint64_t> nodes_;
};

void print(const Run& run) {
  std::vector<double> allocations(run.allocations.begin(), run.allocations.end());
  fmt::print(
      "  cpu time per frame: mean {:.3f} ms, median {:.3f} ms, p99 {:.3f} ms (target at most 2 "
      "ms)\n",
      mean_of(run.cpu_ms), run.cpu_ms[run.cpu_ms.size() / 2],
      run.cpu_ms[run.cpu_ms.size() * 99 / 100]);
  fmt::print("  allocations per frame: mean {:.1f}, median {}, max {} (target 0)\n",
             mean_of(allocations), run.allocations[run.allocations.size() / 2],
             run.allocations.back());
  if (run.sample_allocations.empty()) return;
  const std::vector<double> sampling(run.sample_allocations.begin(), run.sample_allocations.end());
  fmt::print(
      "    in the {} of them where the network graph took a sample (its text rewritten, its "
      "bars moved): mean {:.1f}, max {} (target 0)\n",
      run.sample_allocations.size(), mean_of(sampling), run.sample_allocations.back());
}

}  // namespace

int main(int argc, char** argv) {
  Scale grown{static_cast<int>(client::net::kMaxWorldObjects), 128};
  if (argc > 1) grown.objects = std::atoi(argv[1]);
  if (argc > 2) grown.players = std::atoi(argv[2]);
  if (argc > 3 || grown.objects <= kUsual.objects ||
      grown.objects > static_cast<int>(client::net::kMaxWorldObjects) || grown.players < 1) {
    fmt::print(stderr, "usage: bench_game [objects ({} to {}) [players]]\n", kUsual.objects + 1,
               client::net::kMaxWorldObjects);
    return 2;
  }
  // The games step in turns, so a busy machine weighs on all alike.
  Game plain(Extra::None), overlays(Extra::Overlays), holding(Extra::Holding),
      smoking(Extra::Smoking), debug(Extra::Debug), large(Extra::None, grown);
  if (!plain.join() || !overlays.join() || !holding.join() || !smoking.join() || !debug.join() ||
      !large.join()) {
    fmt::print(stderr, "the client never joined\n");
    return 1;
  }
  // The smoke takes 9 s to settle: 2 s of emission and 7 s of fading before an emitter goes.
  for (int i = 0; i < kSmokeWarmUpFrames; ++i) smoking.frame(0);
  for (int i = 0; i < kWarmUpFrames + kMeasuredFrames; ++i) {
    plain.frame(i);
    overlays.frame(i);
    holding.frame(i);
    smoking.frame(i);
    debug.frame(i);
    large.frame(i);
  }
  if (!plain.in_step() || !overlays.in_step() || !holding.in_step() || !smoking.in_step() ||
      !debug.in_step() || !large.in_step())
    return 1;
  const Run& without = plain.measured;
  const Run& with = overlays.measured;
  fmt::print("game frame, {} objects and {} players moved every tick ({} frames):\n",
             kUsual.objects, kUsual.players, kMeasuredFrames);
  print(without);
  fmt::print(
      "the same with the chat holding 100 lines, the scoreboard open and the network graph "
      "shown:\n");
  print(with);
  fmt::print(
      "  UI nodes spawned or despawned: {} in {} of {} frames (target 0; nothing in them "
      "changed)\n",
      with.rebuilt_nodes, with.frames_with_rebuilds, kMeasuredFrames);
  fmt::print(
      "  cpu time with the overlays against without: ratio {:.2f} (means; target at most "
      "1.10)\n",
      mean_of(with.cpu_ms) / mean_of(without.cpu_ms));
  fmt::print("the same holding an object with the physics gun (beam drawn, target sent):\n");
  print(holding.measured);
  fmt::print(
      "  cpu time holding against without: ratio {:.2f} (means; target within 0.95 to 1.05)\n",
      mean_of(holding.measured.cpu_ms) / mean_of(without.cpu_ms));
  fmt::print(
      "the tool gun's aim over {} objects: mean {:.1f} us, allocations at most {} (target 0)\n",
      kUsual.objects, mean_of(holding.aim_us), holding.aim_allocations);
  fmt::print(
      "the same with {} remote players smoking (a 2 s exhale every 3 s each) and {} urinating:\n",
      kSmokers, kStreams);
  if (!smoking.smoking_shown()) {
    fmt::print(stderr, "the smokers are not shown\n");
    return 1;
  }
  print(smoking.measured);
  const long usual = without.allocations[without.allocations.size() / 2];
  const auto extra =
      std::count_if(smoking.measured.allocations.begin(), smoking.measured.allocations.end(),
                    [&](long count) { return count > usual; });
  fmt::print(
      "  frames allocating more than the plain run's median: {} of {} (an exhale's new emitter)\n",
      extra, kMeasuredFrames);
  fmt::print(
      "  cpu time smoking against without: mean {:.3f} ms against {:.3f} ms, ratio {:.2f} "
      "(target at most 1.10)\n",
      mean_of(smoking.measured.cpu_ms), mean_of(without.cpu_ms),
      mean_of(smoking.measured.cpu_ms) / mean_of(without.cpu_ms));
  fmt::print(
      "the same with the debug overlay (F3), a box on every object (B) and the server metrics "
      "(F6) shown:\n");
  if (!debug.debug_shown()) {
    fmt::print(stderr, "the debug overlay is not shown\n");
    return 1;
  }
  print(debug.measured);
  fmt::print("  allocations in the frames no metrics sample reached: at most {} (target 0)\n",
             debug.most_without_sample);
  fmt::print("  cpu time with the debug views against without: ratio {:.2f} (means)\n",
             mean_of(debug.measured.cpu_ms) / mean_of(without.cpu_ms));
  fmt::print("the plain game grown to {} objects and {} players:\n", grown.objects,
             grown.players);
  print(large.measured);
  const double slope_us = (mean_of(large.measured.cpu_ms) - mean_of(without.cpu_ms)) * 1000.0 /
                          static_cast<double>(grown.objects - kUsual.objects);
  fmt::print(
      "  per-object slope: {:.3f} us per object from {} to {} objects (means; target at most "
      "0.6), {} objects {:.3f} ms (target under 1.5), {} objects {:.3f} ms (target under 14 at "
      "20000 and 128 players)\n",
      slope_us, kUsual.objects, grown.objects, kUsual.objects, mean_of(without.cpu_ms),
      grown.objects, mean_of(large.measured.cpu_ms));
  return 0;
}
