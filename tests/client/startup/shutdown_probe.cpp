// A client process for the shutdown test: the headless client fetches its startup pack from the
// host in argv[1] into the cache folder argv[2]. 200 ms after its first download starts, it
// ends the way a closed window ends it (an AppExit, then `main` returns), and prints "closing"
// just before.

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/app/app.hpp"
#include "engine/app/task_pool.hpp"
#include "src/bin/client/app.hpp"
#include "src/bin/client/systems/startup_assets.hpp"

namespace {

bool downloading(const engine::World& world) {
  const auto* state = world.get_resource<client::systems::StartupAssetState>();
  return state && state->shared_status->snapshot().status.starts_with("Downloading: ");
}

int run(const char* host, const char* cache) {
  client::AppConfig config;
  config.cache_dir = cache;
  config.client_id = 1;
  engine::App app;
  client::build_app(app, config, client::Presentation::Headless);
  auto download = client::systems::default_startup_download_config();
  download.asset_host = host;
  download.cache_dir = config.cache_dir;
  app.insert_resource(download);

  using Clock = std::chrono::steady_clock;
  const auto give_up = Clock::now() + std::chrono::seconds(20);
  std::optional<Clock::time_point> close_at;
  for (;;) {
    app.update();
    if (auto exit = app.take_exit()) return exit->code;
    if (Clock::now() > give_up) return 3;
    if (!close_at && downloading(app.world()))
      close_at = Clock::now() + std::chrono::milliseconds(200);
    if (close_at && Clock::now() > *close_at) {
      std::printf("closing\n");
      std::fflush(stdout);
      app.world().write_message(engine::AppExit::success());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

// Ends as the client's `main` does.
int main(int argc, char** argv) {
  if (argc != 3) return 2;
  return engine::end_main(run(argv[1], argv[2]));
}
