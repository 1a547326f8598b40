/*
 * Adds a 1 kHz sine, generated in memory at the mixer's own rate, to the app's sample assets, so
 * that a test can play it without a file.
 */
#include "tests/client/audio/game_audio_app.hpp"

#include <memory>

#include "engine/assets/assets.hpp"
#include "tests/support/fixtures/sound_files.hpp"

namespace test {

engine::audio::SampleHandle GameAudioApp::tone(double amplitude, double seconds) {
  auto data = std::make_shared<const engine::audio::SampleData>(
      engine::audio::SampleData{kRate, 1, sine_wave(1000.0, amplitude, seconds, kRate)});
  return world().resource_mut<engine::assets::Assets<engine::audio::AudioSample>>()->add(
      engine::audio::AudioSample{std::move(data)});
}

}  // namespace test
