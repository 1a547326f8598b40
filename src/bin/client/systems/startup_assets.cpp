#include "src/bin/client/systems/startup_assets.hpp"

#include <cstdlib>
#include <system_error>
#include <thread>

#include "engine/log/log.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/build_config.hpp"

namespace client::systems {
namespace {

using namespace std::chrono_literals;
constexpr std::string_view kLog = "client::systems::startup_assets";

}  // namespace

StartupDownloadConfig default_startup_download_config() {
  return StartupDownloadConfig{
      .asset_host = std::string(build_config::kAssetHost),
      .cache_dir = quarvel::app_dirs::asset_cache_root(),
      .list_request = {.total_timeout = 30s, .max_body_bytes = std::size_t{1} << 20},
      .entry_request = {.total_timeout = 30min, .max_body_bytes = std::size_t{512} << 20},
      .check_request = {.total_timeout = 30s},
      .zip_limits = {},
  };
}

void setup_startup_assets(engine::World& world) {
  StartupAssetState state;
  if (const auto* previous = world.get_resource<StartupAssetState>();
      previous && previous->started && !previous->shared_status->snapshot().finished) {
    // Its worker still writes the cache; a second one would race it on the same files.
    state = *previous;
  }
  world.insert_resource(std::move(state));
}

void start_startup_download(engine::World& world) {
  auto state = world.resource_mut<StartupAssetState>();
  if (state.read().started) return;
  state->started = true;
  StartupStatusHandle shared = state.read().shared_status;
  {
    std::lock_guard lock(shared->mutex);
    shared->value.status = "Checking for updates...";
  }
  const auto* config = world.get_resource<StartupDownloadConfig>();
  try {
    std::thread(run_startup_download, std::move(shared),
                config ? *config : default_startup_download_config())
        .detach();
  } catch (const std::system_error& error) {
    engine::log::error(kLog, "failed to spawn thread: {}", error.what());
    std::abort();
  }
}

void check_startup_downloads(engine::World& world) {
  const auto& state = world.resource<StartupAssetState>();
  std::lock_guard lock(state.shared_status->mutex);
}

}  // namespace client::systems
