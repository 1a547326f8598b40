// The test server's default scenario plays sounds from the startup pack's sound folder: the
// client's startup download brings the pack from the local asset host into the cache, then the
// client joins, hears the sounds where the server puts them, and stops the tracked one when told.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "engine/assets/asset_server.hpp"
#include "engine/audio/audio_plugin.hpp"
#include "engine/audio/components.hpp"
#include "engine/log/log.hpp"
#include "src/bin/client/audio/game_audio_plugin.hpp"
#include "src/bin/client/net/server_sounds.hpp"
#include "src/bin/client/systems/startup_assets.hpp"
#include "tests/client/game/game_driver.hpp"
#include "tests/support/fixtures/sound_files.hpp"
#include "tests/support/fixtures/sound_levels.hpp"
#include "tests/support/fixtures/zip_builder.hpp"

namespace client {
namespace {

namespace protocol = quarvel::protocol;

test::ZipEntry tone(const std::string& name, double seconds, double frequency) {
  const std::vector<std::byte> ogg = test::tone_ogg(seconds, frequency, 0.5);
  return {.name = "sound/quarvel/" + name,
          .data = std::string(reinterpret_cast<const char*>(ogg.data()), ogg.size())};
}

TEST(ScenarioSounds, TheDefaultWorldHumsChimesGreetsAndStopsTheHumWhenTheServerSaysSo) {
  engine::log::Capture log;
  const std::string pack =
      test::build_zip({tone("router_hum.ogg", 1.0, 120.0), tone("chime.ogg", 0.3, 880.0),
                       tone("greeting.ogg", 0.3, 660.0)});
  test::GameDriver game(test::scenario::default_scenario_text(), /*draw=*/false,
                        test::StartupFiles{{"sounds.zip", pack}});
  // The download runs on the I/O pool from the menu's first frame; the cache starts empty.
  const auto download = [&] {
    return game.world().resource<systems::StartupAssetState>().shared_status->snapshot();
  };
  ASSERT_TRUE(game.settle([&] { return download().finished; }));
  ASSERT_EQ(download().status, "Ready (1/1 assets)");
  game.world().insert_resource(engine::audio::AudioCapture{});
  game.join();

  auto seconds = [&](double s) { game.frames(static_cast<int>(s * 60)); };
  auto tracked = [&] { return game.world().resource<audio::AudioInstanceTracker>().sounds; };
  seconds(2);
  ASSERT_EQ(tracked().size(), 1u);
  const engine::Entity hum = tracked().at(protocol::RunningEffectId{1});
  ASSERT_TRUE(game.world().is_alive(hum));
  const engine::Entity router = game.state().world_objects.at(protocol::WorldObjectId{4});
  EXPECT_EQ(game.world().get<engine::ChildOf>(hum)->parent, router);
  // The hum's file is decoded on the I/O pool, which a busy machine can keep waiting for longer
  // than the game's first seconds: wait for it with the game's clock standing still, then mix.
  const engine::audio::SampleHandle sample =
      game.world().get<engine::audio::SamplePlayer>(hum)->sample;
  ASSERT_TRUE(game.settle([&] {
    return game.world().resource<engine::assets::AssetServer>().load_state(sample) ==
           engine::assets::LoadState::Loaded;
  }));
  game.frame();
  EXPECT_GT(test::peak(game.world().resource<engine::audio::AudioCapture>().samples), 0.0f);

  seconds(4);
  EXPECT_TRUE(
      log.contains("Playing script sound 'quarvel/chime.ogg' at [0.0, 2.0, -11.0] (volume: 0.8)"));
  EXPECT_TRUE(log.contains("Playing script sound 'quarvel/greeting.ogg'"));
  EXPECT_TRUE(game.world().is_alive(hum));

  seconds(7);
  EXPECT_TRUE(log.contains("Stopping sound effect RunningEffectId(1)"));
  EXPECT_FALSE(game.world().is_alive(hum));
  EXPECT_TRUE(tracked().empty());

  game.leave();
  game.frame();
  EXPECT_TRUE(game.all<net::ServerSound>().empty());
}

}  // namespace
}  // namespace client
