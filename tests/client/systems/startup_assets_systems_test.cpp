/*
 * Runs the startup download through its world systems, with a real worker and a local HTTP server.
 * setup_startup_assets puts a shared status record into the world, start_startup_download launches
 * a worker that reports through it, and the tests poll snapshots of the record until it says
 * finished. A run fetches the asset list once, so the number of list requests tells how many
 * workers really ran.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/app/task_pool.hpp"
#include "engine/ecs/world.hpp"
#include "src/bin/client/systems/startup_assets.hpp"
#include "tests/support/http_server/http_server.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace client::systems {
namespace {

using namespace std::chrono_literals;
constexpr const char* kList = "/quarvel/startup.txt";

// Polls the shared record until its worker is done (bounded, so a hang fails the test).
StartupDownloadStatus wait_until_finished(const StartupAssetState& state) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto status = state.shared_status->snapshot();
    if (status.finished) return status;
    std::this_thread::sleep_for(5ms);
  }
  ADD_FAILURE() << "worker did not finish";
  // After a timeout the last snapshot is still returned, so the caller's own check shows how far
  // the worker had come.
  return state.shared_status->snapshot();
}

class StartupAssetSystems : public testing::Test {
 protected:
  // Members are destroyed in reverse order, so the world and the pools in it go first, while the
  // server and the cache folder still stand.
  test::HttpServer server;
  test::TempDir cache;
  engine::World world;

  void SetUp() override {
    world.insert_resource(engine::TaskPools::create());
    world.insert_resource(StartupDownloadConfig{.asset_host = server.base_url(),
                                                .cache_dir = cache.path(),
                                                .list_request = {},
                                                .entry_request = {},
                                                .check_request = {},
                                                .zip_limits = {}});
  }
};

TEST_F(StartupAssetSystems, StartsTheWorkerOncePerRecord) {
  server.serve(kList, "a.ogg\n");
  server.serve("/quarvel/a.ogg", "a");

  setup_startup_assets(world);
  EXPECT_EQ(world.resource<StartupAssetState>().shared_status->snapshot().status,
            "Initializing...");
  // Setup only prepares the record; nothing is downloaded until the start system runs.
  EXPECT_FALSE(world.resource<StartupAssetState>().started);

  start_startup_download(world);
  // The second call finds started already set and must not launch another worker; the single list
  // request at the end proves it.
  start_startup_download(world);
  check_startup_downloads(world);
  const auto& state = world.resource<StartupAssetState>();
  EXPECT_TRUE(state.started);
  EXPECT_EQ(wait_until_finished(state).status, "Ready (1/1 assets)");
  EXPECT_EQ(server.requests(kList), 1u);
}

TEST_F(StartupAssetSystems, ReturningToTheMenuAttachesToTheRunningWorker) {
  // The delay keeps the first worker busy while the menu is entered again. Without it the worker
  // could be done by then, and setup would rightly make a new record.
  server.serve(kList, test::HttpResource{.body = "a.ogg\n", .delay = 300ms});
  server.serve("/quarvel/a.ogg", "a");

  setup_startup_assets(world);
  start_startup_download(world);
  // Holding this handle keeps the first record alive, so its address cannot be reused and the
  // comparisons below really tell old from new.
  const StartupStatusHandle first = world.resource<StartupAssetState>().shared_status;

  setup_startup_assets(world);  // the menu is entered again while the worker still runs
  start_startup_download(world);
  EXPECT_EQ(world.resource<StartupAssetState>().shared_status.get(), first.get());
  EXPECT_EQ(wait_until_finished(world.resource<StartupAssetState>()).status, "Ready (1/1 assets)");
  EXPECT_EQ(server.requests(kList), 1u);

  // Once that worker is done, the next visit starts afresh.
  setup_startup_assets(world);
  EXPECT_NE(world.resource<StartupAssetState>().shared_status.get(), first.get());
  EXPECT_EQ(world.resource<StartupAssetState>().shared_status->snapshot().status,
            "Initializing...");
  start_startup_download(world);
  EXPECT_EQ(wait_until_finished(world.resource<StartupAssetState>()).status, "Ready (1/1 assets)");
  // Two workers ran over three visits: the second visit joined the first worker, and the third
  // started its own.
  EXPECT_EQ(server.requests(kList), 2u);
}

}  // namespace
}  // namespace client::systems
