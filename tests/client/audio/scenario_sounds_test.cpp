// The test server's default scenario plays sounds from the startup pack's sound folder: the
// client joins, hears them where the server puts them, and stops the tracked one when told.

#include <gtest/gtest.h>

#include "engine/assets/asset_server.hpp"
#include "engine/audio/audio_plugin.hpp"
#include "engine/audio/components.hpp"
#include "engine/log/log.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/audio/game_audio_plugin.hpp"
#include "src/bin/client/net/server_sounds.hpp"
#include "tests/client/game/game_driver.hpp"
#include "tests/support/fixtures/sound_files.hpp"
#include "tests/support/fixtures/sound_levels.hpp"

namespace client {
namespace {

namespace protocol = quarvel::protocol;

TEST(ScenarioSounds, TheDefaultWorldHumsChimesGreetsAndStopsTheHumWhenTheServerSaysSo) {
  engine::log::Capture log;
  test::GameDriver game(test::scenario::default_scenario_text());
  // What the startup pack puts in the cache.
  const auto sounds = quarvel::app_dirs::asset_cache_root() / "sound/quarvel";
  test::write_tone_ogg(sounds / "router_hum.ogg", 1.0, 120.0, 0.5);
  test::write_tone_ogg(sounds / "chime.ogg", 0.3, 880.0, 0.5);
  test::write_tone_ogg(sounds / "greeting.ogg", 0.3, 660.0, 0.5);
  game.world().insert_resource(engine::audio::AudioCapture{});
  game.join();

  auto seconds = [&](double s) { game.frames(static_cast<int>(s * 60)); };
  auto tracked = [&] { return game.world().resource<audio::AudioInstanceTracker>().sounds; };
  seconds(2);
  ASSERT_EQ(tracked().size(), 1u);
  const engine::Entity hum = tracked().at(protocol::RunningEffectId{1});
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
