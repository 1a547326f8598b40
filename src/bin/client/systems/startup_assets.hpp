#pragma once
// The startup asset pack download: before the player connects, a worker on the I/O task pool
// brings the asset cache up to date from the asset host while the main menu shows its
// progress. When the app ends, the worker stops between files and inside a transfer.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <variant>

#include "engine/app/task_pool.hpp"
#include "engine/ecs/world.hpp"
#include "engine/http/client.hpp"
#include "src/bin/client/systems/startup_download_zip.hpp"

namespace client::systems {

// What the main menu shows of the download.
struct StartupDownloadStatus {
  std::string status = "Initializing...";
  std::size_t completed = 0;
  std::size_t total = 0;
  // Set once at the end of every run, failed ones included; the record is final from then on.
  bool finished = false;
};

// The status record shared between the main thread and the worker.
struct SharedStartupStatus {
  mutable std::mutex mutex;
  StartupDownloadStatus value;

  StartupDownloadStatus snapshot() const {
    std::lock_guard lock(mutex);
    return value;
  }
};

using StartupStatusHandle = std::shared_ptr<SharedStartupStatus>;

// Resource: the status of the startup download that the current main-menu visit follows.
struct StartupAssetState {
  StartupStatusHandle shared_status = std::make_shared<SharedStartupStatus>();
  // The worker has been started for this record (by this visit or an earlier one).
  bool started = false;
  // The worker's task; kept so that a worker still queued is not dropped unrun.
  engine::Task<std::monostate> worker;
};

// Resource (optional): where the worker downloads from and to, and its bounds. Without it the
// build's asset host and the per-user asset cache are used.
struct StartupDownloadConfig {
  std::string asset_host;  // base URL, e.g. "https://assets.example"
  std::filesystem::path cache_dir;
  engine::http::Options list_request;
  engine::http::Options entry_request;
  engine::http::Options check_request;
  ZipLimits zip_limits;
};

StartupDownloadConfig default_startup_download_config();

// Runs on entering the main menu: a fresh status record, unless a worker from an earlier visit
// is still running, whose record the new visit follows instead of starting a second one.
void setup_startup_assets(engine::World& world);
// Runs each frame in the main menu: starts the worker once per record, on the I/O pool.
void start_startup_download(engine::World& world);
// Runs each frame in the main menu: touches the lock and nothing else.
void check_startup_downloads(engine::World& world);

// The worker's body: lists, checks and downloads every startup entry; ends early once `stop`
// is requested, without writing a file it has not wholly in hand.
void run_startup_download(StartupStatusHandle status, const StartupDownloadConfig& config,
                          std::stop_token stop = {});

}  // namespace client::systems
