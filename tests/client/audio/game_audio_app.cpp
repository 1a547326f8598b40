#include "tests/client/audio/game_audio_app.hpp"

#include <memory>

#include "tests/support/fixtures/sound_files.hpp"

namespace test {

engine::audio::SampleHandle looping_tone(double amplitude, double seconds) {
  return std::make_shared<engine::audio::AudioSample>(engine::audio::AudioSample{
      GameAudioApp::kRate, 1, sine_wave(1000.0, amplitude, seconds, GameAudioApp::kRate)});
}

}  // namespace test
