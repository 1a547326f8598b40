/*
 * Plays sounds through the audio plugin in a headless app and measures the mixed samples, so
 * entity changes are judged by what would be heard. Each test spawns players and nodes as
 * entities, steps time with run and compares levels in decibels or checks which entities are
 * alive. Output is manual and mixed once per frame, so a stretch of audio depends on the time
 * stepped and not on the clock. After a change, tests usually run a few frames and discard them
 * before they measure.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/assets/asset_plugin.hpp"
#include "engine/audio/audio_plugin.hpp"
#include "engine/audio/components.hpp"
#include "engine/transform/transform.hpp"
#include "tests/engine/audio/audio_test_support.hpp"
#include "tests/support/harness/harness.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace {

using namespace engine::audio;
using namespace std::chrono_literals;
using engine::Entity;

enum class TestBus { Effects, Music };

// A headless app whose audio mixes exactly the time each frame steps, into a capture.
struct AudioApp {
  test::HeadlessApp app;

  // AudioCapture is the resource that run reads the mix back from. The voice limit and the sources
  // are parameters for the tests that need a full mixer or sound files.
  explicit AudioApp(uint32_t voice_limit = 128, engine::assets::AssetSources sources = {}) {
    app.add_plugins(engine::assets::AssetPlugin{std::move(sources)});
    app.add_plugins(AudioPlugin{.config = {.output = OutputKind::Manual,
                                           .sample_rate = test::kRate,
                                           .voice_limit = voice_limit},
                                .mix_each_frame = true});
    app.insert_resource(AudioCapture{});
  }
  engine::World& world() { return app.world(); }
  engine::Commands& commands() { return app.world().commands(); }
  AudioEngine& engine() { return *world().resource<Audio>().engine; }
  // Adds the sample to the collection directly, so a player can use it at once with no file or
  // load involved.
  SampleHandle sample(std::shared_ptr<const SampleData> data) {
    return world().resource_mut<engine::assets::Assets<AudioSample>>()->add(
        AudioSample{std::move(data)});
  }
  Entity main_bus() { return app.entities_with<MainBus>().at(0); }

  // Runs `duration` in 10 ms frames and returns what was mixed in them.
  std::vector<float> run(engine::Duration duration) {
    // Cleared first, so the result holds this call's audio alone. Time goes in whole 10 ms steps:
    // 200 ms is 20 steps, or 9600 stereo frames and 19200 floats, and 25 ms would be rounded up to
    // 30.
    world().resource_mut<AudioCapture>()->samples.clear();
    for (engine::Duration t{0}; t < duration; t += 10ms) app.update_by(10ms);
    return world().resource<AudioCapture>().samples;
  }
  double rms_db(engine::Duration duration, int channel = 0) {
    // The capture is interleaved stereo, so half its size is the number of frames.
    auto out = run(duration);
    return test::channel_rms_db(out, channel, 0, out.size() / 2);
  }
};

// The level of a sine with peak 0.25: its RMS is 0.25 / sqrt(2), about 0.177, or -15.05 dB.
// Expected levels below are written as offsets from this.
const double kSineDb = test::to_db(0.25 / std::sqrt(2.0));

// The sample holds 1000 whole cycles in one second, so it loops without a jump and its level stays
// steady however long a test runs.
SamplePlayer looping_sine(AudioApp& audio) {
  return SamplePlayer{.sample = audio.sample(test::sine_sample(0.25)), .mode = PlaybackMode::Loop};
}

TEST(AudioPlugin, EntitiesBecomeNodesConnectedByEntityOrLabelAndGoWithTheirEntity) {
  AudioApp audio;
  // bus (labelled) -> volume -6 dB -> main
  Entity volume = audio.commands().spawn(VolumeNode{.volume = Volume::decibels(-6.0f)}).id();
  Entity bus = audio.commands()
                   .spawn(BusNode{}, NodeLabel::of(TestBus::Effects), AudioConnections{{volume}})
                   .id();
  // The volume node was spawned without connections, so the path to the main bus is complete only
  // from here on.
  connect(audio.commands(), volume, audio.main_bus());
  Entity player =
      audio.commands()
          .spawn(looping_sine(audio), AudioConnections{{NodeLabel::of(TestBus::Effects)}})
          .id();
  EXPECT_NEAR(audio.rms_db(200ms), kSineDb - 6.0, 0.01);
  EXPECT_TRUE(node_of(audio.world(), bus));

  audio.world().despawn(bus);
  // Gives the plugin a frame to act on the despawn; the output of that frame is thrown away.
  audio.run(10ms);
  EXPECT_FALSE(node_of(audio.world(), bus));
  EXPECT_EQ(test::peak(audio.run(50ms)), 0.0f);

  // A label that appears later is connected then.
  Entity music = audio.commands().spawn(BusNode{}, NodeLabel::of(TestBus::Music)).id();
  // Replaces the player's old connection, whose label no longer belongs to any entity. The player
  // itself has stayed alive throughout.
  audio.world().insert(player, AudioConnections{{NodeLabel::of(TestBus::Music)}});
  audio.run(10ms);
  EXPECT_EQ(test::peak(audio.run(50ms)), 0.0f);  // the music bus leads nowhere yet
  // The volume node still leads to the main bus, so this one link makes the whole chain sound
  // again at -6 dB.
  connect(audio.commands(), music, volume);
  EXPECT_NEAR(audio.rms_db(200ms), kSineDb - 6.0, 0.01);

  audio.world().despawn(player);
  audio.run(10ms);
  EXPECT_FALSE(node_of(audio.world(), player));
  EXPECT_EQ(audio.engine().voice_count(), 0u);
}

TEST(AudioPlugin, AFinishedOneShotIsReportedAndItsEntityDespawnedWhileALoopPlays) {
  AudioApp audio;
  Entity once = audio.commands()
                    .spawn(SamplePlayer{.sample = audio.sample(test::sine_sample(0.25, 0.1))})
                    .id();
  Entity loop = audio.commands().spawn(looping_sine(audio)).id();
  Entity kept = audio.commands()
                    .spawn(SamplePlayer{.sample = audio.sample(test::sine_sample(0.25, 0.1)),
                                        .despawn_on_end = false})
                    .id();
  // The one-shots last 100 ms: at 90 ms they are still playing, and after 40 ms more they are well
  // past their end.
  audio.run(90ms);
  EXPECT_TRUE(audio.world().is_alive(once));
  audio.run(40ms);
  EXPECT_FALSE(audio.world().is_alive(once));
  EXPECT_TRUE(audio.world().is_alive(kept));
  EXPECT_TRUE(audio.world().is_alive(loop));

  // Both one-shots are reported, the kept one too, since despawn_on_end affects just the entity.
  // They end together, so the test does not rely on their order.
  std::vector<Entity> ended;
  for (const SoundEnded& message : audio.world().read_messages<SoundEnded>())
    ended.push_back(message.entity);
  EXPECT_EQ(ended.size(), 2u);
  EXPECT_NE(std::find(ended.begin(), ended.end(), once), ended.end());
  EXPECT_NE(std::find(ended.begin(), ended.end(), kept), ended.end());

  // Its chain included: the loop plays on through its own volume stage.
  audio.world().insert(loop, VolumeNode{.volume = Volume::linear(0.5f)});
  audio.world().despawn(loop);
  audio.run(10ms);
  audio.commands().spawn(looping_sine(audio), VolumeNode{.volume = Volume::linear(0.5f)});
  EXPECT_NEAR(audio.rms_db(200ms), kSineDb - 6.0206, 0.01);
}

TEST(AudioPlugin, ASoundOnAChildEndsWithItsParent) {
  AudioApp audio;
  Entity object = audio.commands().spawn(engine::Transform::from_xyz(0, 0, -1)).id();
  Entity sound = audio.commands().spawn(looping_sine(audio), engine::Transform{}).id();
  audio.commands().entity(object).add_child(sound);
  EXPECT_GT(test::peak(audio.run(50ms)), 0.2f);
  audio.world().despawn_recursive(object);
  audio.run(10ms);
  EXPECT_EQ(test::peak(audio.run(50ms)), 0.0f);
  EXPECT_EQ(audio.engine().voice_count(), 0u);
}

TEST(AudioPlugin, PannedPlayersFollowTheirEntityAndTheListener) {
  AudioApp audio;
  audio.commands().spawn(SpatialListener{}, engine::Transform{});
  Entity source =
      audio.commands()
          .spawn(looping_sine(audio), SpatialPanner{}, engine::Transform::from_xyz(4, 0, 0))
          .id();
  // Lets the new position reach the mix before measuring.
  audio.run(20ms);
  auto out = audio.run(200ms);
  const size_t frames = out.size() / 2;
  EXPECT_LT(test::channel_rms(out, 0, 0, frames), 1e-6);
  // Gain falls as one over the distance: 20 * log10(1/4) = -12.0412 dB here and 20 * log10(1/8) =
  // -18.0618 dB at 8 m. The source is fully to the right, so the left channel is silent.
  EXPECT_NEAR(test::channel_rms_db(out, 1, 0, frames), kSineDb - 12.0412, 0.01);  // 4 m

  // Twice as far: the attenuation law's 6 dB.
  audio.world().get_mut<engine::Transform>(source)->translation = {8, 0, 0};
  audio.run(20ms);
  EXPECT_NEAR(audio.rms_db(200ms, 1), kSineDb - 18.0618, 0.01);

  // The listener turns to face +x: the source is now straight ahead.
  Entity listener = audio.app.entities_with<SpatialListener>().at(0);
  // A turn of -90 degrees about +y takes the forward direction from -z to +x.
  audio.world().get_mut<engine::Transform>(listener)->rotation =
      glm::angleAxis(-glm::half_pi<float>(), glm::vec3(0, 1, 0));
  audio.run(20ms);
  out = audio.run(200ms);
  EXPECT_NEAR(test::channel_rms(out, 0, 0, out.size() / 2),
              test::channel_rms(out, 1, 0, out.size() / 2), 1e-4);
}

TEST(AudioPlugin, VolumeChangesGlideAndMetersPublishTheirReadings) {
  AudioApp audio;
  Entity main = audio.main_bus();
  Entity meter = audio.commands().spawn(LoudnessMeterNode{}).id();
  // The meter hangs behind the main bus, so it hears the finished mix, volume node included.
  connect(audio.commands(), main, meter);
  Entity volume = audio.commands().spawn(VolumeNode{}, AudioConnections{{main}}).id();
  audio.commands().spawn(
      SamplePlayer{.sample = audio.sample(test::sine_sample(std::pow(10.0, -23.0 / 20.0))),
                   .mode = PlaybackMode::Loop},
      AudioConnections{{volume}});
  audio.app.update_by(10ms);
  EXPECT_FALSE(audio.world().has<LoudnessMeterReading>(meter));
  audio.run(1s);
  const auto* reading = audio.world().get<LoudnessMeterReading>(meter);
  ASSERT_NE(reading, nullptr);
  EXPECT_NEAR(reading->reading.momentary_lufs, -23.0, 0.1);

  audio.world().get_mut<VolumeNode>(volume)->volume = Volume::decibels(-20.0f);
  // Long enough for the glide to end and for the meter's short window to hold nothing but the
  // quieter sound, 20 dB below -23.
  audio.run(1s);
  EXPECT_NEAR(audio.world().get<LoudnessMeterReading>(meter)->reading.momentary_lufs, -43.0, 0.1);
}

TEST(AudioPlugin, SoundFilesLoadOffTheFrameAndAFailedLoadEndsItsPlayer) {
  test::TempDir folder;
  test::write_tone_ogg(folder.path() / "sound" / "tone.ogg", 1.0, 440.0, 0.5);
  engine::assets::AssetSources sources;
  sources.add("cache", folder.path());
  AudioApp audio(128, std::move(sources));
  const auto& server = audio.world().resource<engine::assets::AssetServer>();
  Entity tone =
      audio.commands()
          .spawn(SamplePlayer{.sample = server.load<AudioSample>("cache://sound/tone.ogg"),
                              .mode = PlaybackMode::Loop})
          .id();
  Entity missing =
      audio.commands()
          .spawn(SamplePlayer{.sample = server.load<AudioSample>("cache://sound/gone.ogg"),
                              .mode = PlaybackMode::Loop})
          .id();
  std::vector<float> out;
  // Frames step simulated time while the files load in real time, so each pass also sleeps. The
  // loop ends once the missing file's player is gone and the tone is heard, or after 200 passes.
  for (int i = 0; i < 200 && (audio.world().is_alive(missing) || test::peak(out) == 0.0f); ++i) {
    out = audio.run(10ms);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_FALSE(audio.world().is_alive(missing));
  EXPECT_TRUE(audio.world().is_alive(tone));
  audio.run(50ms);
  // 200 ms at 48 kHz is 9600 frames. The wide tolerance allows for the lossy encoding.
  EXPECT_NEAR(test::channel_rms(audio.run(200ms), 0, 0, 9600), 0.5 / std::sqrt(2.0), 0.02);
}

TEST(AudioPlugin, APlayerRefusedAtTheVoiceLimitEndsLikeAFinishedOne) {
  // With a single voice the first loop fills the mixer, so the second player is turned away
  // although it would loop.
  AudioApp audio(1);
  Entity loop = audio.commands().spawn(looping_sine(audio)).id();
  audio.run(10ms);
  Entity refused = audio.commands().spawn(looping_sine(audio)).id();
  audio.run(20ms);
  EXPECT_TRUE(audio.world().is_alive(loop));
  EXPECT_FALSE(audio.world().is_alive(refused));
}

}  // namespace
