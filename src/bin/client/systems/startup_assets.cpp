/*
 * Sets up the startup download's state and starts its worker. setup_startup_assets puts the state
 * resource in place, and start_startup_download then spawns one task for it, with the shared
 * status record as the link between them.
 */
#include "src/bin/client/systems/startup_assets.hpp"

#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/build_config.hpp"

namespace client::systems {
namespace {

using namespace std::chrono_literals;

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
  // Moving the old state carries over its record, task and started flag, so start_startup_download
  // returns at once. A finished run gets a fresh state instead.
  StartupAssetState state;
  if (auto previous = world.get_resource_mut<StartupAssetState>();
      previous && previous.read().started && !previous.read().shared_status->snapshot().finished) {
    // Its worker still writes the cache; a second one would race it on the same files.
    state = std::move(previous.bypass_change_detection());
  }
  world.insert_resource(std::move(state));
}

void start_startup_download(engine::World& world) {
  auto state = world.resource_mut<StartupAssetState>();
  if (state.read().started) return;
  state->started = true;
  StartupStatusHandle shared = state.read().shared_status;
  {
    // Written before the spawn, so it cannot overwrite a status from the worker.
    std::lock_guard lock(shared->mutex);
    shared->value.status = "Checking for updates...";
  }
  const auto* config = world.get_resource<StartupDownloadConfig>();
  // The task owns a copy of the configuration, because the worker only keeps a reference to it.
  state->worker = world.resource<engine::TaskPools>().io->spawn(
      [shared = std::move(shared), config = config ? *config : default_startup_download_config()](
          std::stop_token stop) { run_startup_download(shared, config, std::move(stop)); });
}

void check_startup_downloads(engine::World& world) {
  const auto& state = world.resource<StartupAssetState>();
  std::lock_guard lock(state.shared_status->mutex);
}

}  // namespace client::systems
