// The client as it runs on a desktop, under a virtual display and SDL's dummy sound driver: the
// main menu's music reaches the sound device's mixer thread, and closing the window ends the
// program cleanly with the sound device open.

#include <chrono>
#include <cstdlib>
#include <optional>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "engine/audio/audio_plugin.hpp"
#include "engine/audio/components.hpp"
#include "engine/render/render_plugin.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/app.hpp"
#include "src/bin/client/systems/startup_assets.hpp"
#include "tests/support/fixtures/sound_files.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace client {
namespace {

using engine::audio::LoudnessMeterNode;
using engine::audio::LoudnessMeterReading;

struct Listening {
  engine::Entity meter;
  double loudest = -HUGE_VAL;  // momentary LUFS
  int frames = 0;
  std::optional<std::chrono::steady_clock::time_point> first_heard;
};

// Listens to the main bus; closes the window a second after the music was first heard (the
// meter's window is 400 ms), or after 600 frames.
void listen_and_close(engine::World& world) {
  auto listening = world.resource_mut<Listening>();
  if (listening.read().meter.is_null()) {
    auto main_bus = world.query<engine::Entity, engine::With<engine::audio::MainBus>>().single();
    listening->meter = world.commands().spawn(LoudnessMeterNode{}).id();
    engine::audio::connect(world.commands(), std::get<0>(*main_bus), listening->meter);
  }
  if (const auto* measured = world.get<LoudnessMeterReading>(listening.read().meter)) {
    listening->loudest = std::max(listening.read().loudest, measured->reading.momentary_lufs);
  }
  const auto now = std::chrono::steady_clock::now();
  if (!listening.read().first_heard && listening.read().loudest > -70.0)
    listening->first_heard = now;
  const auto& heard = listening.read().first_heard;
  if (++listening->frames == 600 || (heard && now - *heard > std::chrono::seconds(1))) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
  }
}

TEST(AudioWindow, TheMenuMusicPlaysThroughTheSoundDeviceAndTheWindowClosesCleanly) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    GTEST_SKIP() << "no display (run under xvfb-run)";
  test::ScopedEnv env;
  env.set("SDL_AUDIODRIVER", "dummy");
  engine::render::use_software_driver_if_unset();
  test::TempAppDirs dirs;
  AppConfig config;
  config.cache_dir = quarvel::app_dirs::asset_cache_root();
  config.client_id = 42;
  test::write_tone_ogg(config.cache_dir / "sound/quarvel/rovedozare_audio.ogg", 2.0, 440.0, 0.9);

  engine::App app;
  build_app(app, config, Presentation::Windowed);
  // The download asks a closed local port, fails at once, and so lets the music start.
  app.insert_resource(systems::StartupDownloadConfig{.asset_host = "http://127.0.0.1:9",
                                                     .cache_dir = config.cache_dir});
  app.insert_resource(Listening{});
  app.add_systems(engine::Update, engine::system<listen_and_close>());

  EXPECT_EQ(app.run(), 0);
  const auto& engine = *app.world().resource<engine::audio::Audio>().engine;
  EXPECT_NE(engine.describe_output().find("dummy"), std::string::npos) << engine.describe_output();
  // A 440 Hz sine of 0.9 at 0.025 on both sides: 20 log10(0.0225) - 0.6 = -33.6 LUFS.
  EXPECT_NEAR(app.world().resource<Listening>().loudest, -33.6, 0.5);
}

}  // namespace
}  // namespace client
