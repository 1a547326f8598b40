#pragma once
// A headless app with the game's audio (buses, volume, tracker) whose mix covers exactly the
// time each frame steps, captured for measuring.

#include <chrono>
#include <vector>

#include "engine/assets/asset_plugin.hpp"
#include "engine/audio/audio_plugin.hpp"
#include "src/bin/client/audio/game_audio_plugin.hpp"
#include "src/bin/client/state.hpp"
#include "tests/support/fixtures/sound_levels.hpp"
#include "tests/support/harness/harness.hpp"

namespace test {

struct GameAudioApp {
  static constexpr uint32_t kRate = 48000;

  explicit GameAudioApp(client::GameSettings settings = {},
                        engine::assets::AssetSources sources = {}) {
    app.add_plugins(engine::assets::AssetPlugin{std::move(sources)});
    app.insert_resource(settings);
    app.add_plugins(client::audio::GameAudioPlugin{
        .engine = {.output = engine::audio::OutputKind::Manual, .sample_rate = kRate},
        .mix_each_frame = true});
    app.insert_resource(engine::audio::AudioCapture{});
  }

  engine::World& world() { return app.world(); }
  engine::Commands& commands() { return world().commands(); }

  // Runs `duration` in 10 ms frames and returns what was mixed in them.
  std::vector<float> run(engine::Duration duration) {
    world().resource_mut<engine::audio::AudioCapture>()->samples.clear();
    for (engine::Duration t{0}; t < duration; t += std::chrono::milliseconds(10)) {
      app.update_by(std::chrono::milliseconds(10));
    }
    return world().resource<engine::audio::AudioCapture>().samples;
  }

  // A 1 kHz sine of `amplitude` at the mixer's rate, as a sample asset.
  engine::audio::SampleHandle tone(double amplitude, double seconds = 1.0);

  HeadlessApp app;
};

}  // namespace test
