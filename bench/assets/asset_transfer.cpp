// One large asset from the scripted server on loopback into the cache: the headless client
// joins, finds the asset missing, asks for it, receives it in chunks, verifies and stores it.
// Frames run back to back; the figure is wall-clock time from the request to the stored file.

#include <fmt/format.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "bench/assets/benches.hpp"
#include "engine/log/log.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/app.hpp"
#include "src/bin/client/app_state.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/systems/asset_manager.hpp"
#include "src/bin/client/systems/startup_assets.hpp"
#include "src/network/client_resources.hpp"
#include "tests/support/harness/harness.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"
#include "tests/support/test_server/scripted_server.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr engine::Duration kFrame = std::chrono::microseconds(16'667);
constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

bool bench::asset_transfer(std::size_t mib) {
  test::TempAppDirs dirs;
  test::TempDir served;
  std::string content(mib * 1024 * 1024, '\0');
  std::uint64_t state = 0x2545F4914F6CDD1Dull;
  for (std::size_t i = 0; i + 8 <= content.size(); i += 8) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    std::memcpy(&content[i], &state, 8);
  }
  test::write_file(served.path() / "big.bin", content);

  auto scenario = test::scenario::parse_scenario(
      fmt::format("0 welcome\n0 asset id=1 file=big.bin chunk={}\n0 assets\n", kChunk));
  auto server = test::ScriptedServer::start(std::move(*scenario)).value();
  server.serve_assets_from(served.path());

  test::HeadlessApp app;
  client::AppConfig config;
  config.cache_dir = quarvel::app_dirs::asset_cache_root();
  config.client_id = 7;
  client::build_app(app, config, client::Presentation::Headless);
  engine::log::set_filter("error");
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
  pending->client_id = 7;
  app.world().resource_mut<engine::NextState<client::AppState>>()->set(
      client::AppState::Connecting);

  const auto& manager = app.world().resource<client::systems::ClientAssetManager>();
  const quarvel::protocol::AssetId id{1};
  std::optional<Clock::time_point> requested;
  const auto give_up = Clock::now() + std::chrono::seconds(120);
  while (!manager.available_assets.contains(id) && Clock::now() < give_up) {
    frame();
    if (!requested && manager.requested) requested = Clock::now();
    // While the file is verified on the I/O pool the frames have nothing to do.
    if (manager.current_download && manager.current_download->verification.valid())
      std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  if (!requested || !manager.available_assets.contains(id)) {
    fmt::print(stderr, "the asset never arrived\n");
    return false;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - *requested).count();
  if (test::read_file(config.cache_dir / "big.bin") != content) {
    fmt::print(stderr, "the stored asset differs from the served one\n");
    return false;
  }
  fmt::print("asset transfer over loopback, {} MiB in {} KiB chunks: {:.2f} s, {:.1f} MB/s\n", mib,
             kChunk / 1024, seconds, static_cast<double>(content.size()) / 1e6 / seconds);
  return true;
}
