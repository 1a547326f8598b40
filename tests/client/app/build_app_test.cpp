/*
 * Builds the client without a window and checks two things: that the configuration and the initial
 * states are in the world after one frame, and that a long frame moves the clock by no more than
 * the configured maximum. Both tests go through `build_headless`, which redirects the startup
 * download before the first update.
 */
#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/assets/asset_server.hpp"
#include "src/bin/client/app.hpp"
#include "src/bin/client/app_state.hpp"
#include "src/bin/client/client_id.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/systems/startup_assets.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace {
using namespace std::chrono_literals;

client::AppConfig config_with(std::uint64_t max_delta_ms, const std::filesystem::path& cache) {
  client::AppConfig config;
  config.max_delta_ms = max_delta_ms;
  // Too large for a double to hold exactly: near 1.7e18 doubles lie 256 apart, so a detour through
  // one would lose the final 123 and fail the test.
  config.client_id = 1'700'000'000'000'000'123u;
  config.settings.fov = 99.0f;
  config.cache_dir = cache;
  return config;
}

// The menu starts the startup download in the first frame: it goes to a closed port on
// loopback, never to the built-in asset host. Both caches lie in `folder`, which the app must
// not outlive.
void build_headless(engine::App& app, std::uint64_t max_delta_ms, const test::TempDir& folder) {
  client::build_app(app, config_with(max_delta_ms, folder.path() / "assets"),
                    client::Presentation::Headless);
  // Starts from the defaults so that only the host and the folder differ from a normal start.
  auto download = client::systems::default_startup_download_config();
  download.asset_host = "http://127.0.0.1:9";
  download.cache_dir = folder.path() / "download";
  app.insert_resource(std::move(download));
}

TEST(BuildApp, InsertsWhatMainHandsOn) {
  // Declared before the app, so it is destroyed after it.
  test::TempDir folder;
  engine::App app;
  build_headless(app, 250, folder);
  app.update();
  const engine::World& world = app.world();
  EXPECT_EQ(world.resource<client::ClientId>().value, 1'700'000'000'000'000'123u);
  EXPECT_EQ(world.resource<client::GameSettings>().fov, 99.0f);
  EXPECT_FALSE(world.resource<client::CursorLocked>().value);
  EXPECT_FALSE(world.resource<client::PauseMenuState>().settings_open);
  EXPECT_TRUE(world.resource<client::PendingEffectStops>().ids.empty());
  EXPECT_EQ(world.resource<client::ClientState>().status_text, "");
  // Integer division drops the fraction: a step is 16'666'666 ns, slightly less than a sixtieth of
  // a second.
  EXPECT_EQ(world.resource<engine::FixedTime>().timestep, engine::Duration(1'000'000'000 / 60));
  EXPECT_EQ(world.resource<engine::State<client::AppState>>().get(), client::AppState::MainMenu);
  // The path must lie under the configured "assets" folder, not under the separate "download"
  // folder.
  EXPECT_EQ(world.resource<engine::assets::AssetServer>().sources().resolve(
                "cache://sound/common/wpn_select.ogg"),
            folder.path() / "assets/sound/common/wpn_select.ogg");
}

TEST(BuildApp, ALongFrameAdvancesTheClockByTheMaximumDeltaOnly) {
  // Each frame lasts 3 s, so the expected advance is the smaller of 3 s and the maximum.
  const std::pair<std::uint64_t, engine::Duration> cases[] = {
      {250, 250ms}, {1000, 1000ms}, {UINT64_MAX, 3s},  // too large to hold: capped, not wrapped
  };
  for (const auto& [max_delta_ms, advanced] : cases) {
    test::TempDir folder;
    engine::App app;
    build_headless(app, max_delta_ms, folder);
    int fixed_steps = 0;
    app.add_systems(engine::FixedUpdate,
                    engine::system([&](engine::World&) { ++fixed_steps; }, "count steps"));
    // Replaces the measured frame time, so the result does not depend on the speed of the machine.
    app.insert_resource(engine::TimeUpdateStrategy{3s});
    app.update();
    EXPECT_EQ(app.world().resource<engine::VirtualTime>().elapsed, advanced) << max_delta_ms;
    // 250 ms give 15 steps, 1 s gives 60 and 3 s give 180. As the step is rounded down, all of
    // them fit: 15 steps take 249'999'990 ns, just under 250 ms.
    EXPECT_EQ(fixed_steps, advanced * 60 / 1s) << max_delta_ms;
  }
}

}  // namespace
