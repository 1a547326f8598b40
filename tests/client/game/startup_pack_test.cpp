// The startup pack the test server program serves for its built-in world: the client's startup
// download brings every sound the client loads by itself and every sound and the sky the world
// names into the cache, and the joined world shows that sky.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/audio/collision_sounds.hpp"
#include "src/bin/client/audio/footsteps.hpp"
#include "src/bin/client/audio/ui_sounds.hpp"
#include "src/bin/client/rendering/skybox.hpp"
#include "src/bin/client/systems/startup_assets.hpp"
#include "src/bin/client/ui/main_menu/main_menu_music.hpp"
#include "tests/client/game/game_driver.hpp"
#include "tests/support/test_server/startup_pack.hpp"

namespace {

TEST(TestServerStartupPack, BringsEverySoundTheClientAndTheWorldNameAndTheSky) {
  const auto world = test::scenario::parse_scenario(test::scenario::default_scenario_text());
  ASSERT_TRUE(world.has_value()) << world.error();
  test::GameDriver game(test::scenario::default_scenario_text(), /*draw=*/false,
                        test::StartupFiles{{"startup.zip", test::build_startup_pack(*world)}});
  const auto download = [&] {
    return game.world().resource<client::systems::StartupAssetState>().shared_status->snapshot();
  };
  ASSERT_TRUE(game.settle([&] { return download().finished; }));
  EXPECT_EQ(download().status, "Ready (1/1 assets)");

  std::vector<std::string> paths = client::audio::ui_sound_paths();
  for (const auto& list :
       {client::audio::collision_sound_paths(), client::audio::footstep_sound_paths()})
    paths.insert(paths.end(), list.begin(), list.end());
  paths.emplace_back(client::ui::main_menu::kMainMenuTrack);
  for (const char* named : {"sound/quarvel/router_hum.ogg", "sound/quarvel/chime.ogg",
                            "sound/quarvel/greeting.ogg", "hdri/quarvel_sky.ktx2"})
    paths.push_back(std::string("cache://") + named);
  EXPECT_EQ(paths.size(), 3u + 87u + 28u + 1u + 4u);
  const std::filesystem::path cache = quarvel::app_dirs::asset_cache_root();
  for (const std::string& path : paths)
    EXPECT_TRUE(
        std::filesystem::is_regular_file(cache / path.substr(std::string("cache://").size())))
        << path;

  game.join();
  EXPECT_TRUE(game.play_until([&] {
    const auto* sky = game.world().get_resource<client::rendering::HdriState>();
    return sky && sky->applied;
  }));
}

}  // namespace
