/*
 * Checks the volumes of the three audio buses, first as numbers in their volume nodes, then as
 * levels in rendered sound. Each test starts its own app and runs it for 10 ms, so that the buses
 * exist before they are read or played into.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/components.hpp"
#include "engine/log/log.hpp"
#include "src/bin/client/audio/buses.hpp"
#include "src/bin/client/audio/debug_markers.hpp"
#include "src/bin/client/audio/sound_helpers.hpp"
#include "tests/client/audio/game_audio_app.hpp"

namespace client::audio {
namespace {

using namespace std::chrono_literals;

// The linear volume of each bus's volume node, by bus.
std::map<AudioBus, float> bus_volumes(engine::World& world) {
  std::map<AudioBus, float> volumes;
  for (auto [bus, chain] : world.query<const AudioBus, const BusChain>()) {
    volumes[bus] = world.get<engine::audio::VolumeNode>(chain.volume)->volume.linear_gain();
  }
  return volumes;
}

TEST(AudioBuses, BuiltAtStartInOrderWithTheSetVolumeAndTheCollisionBusAtAHundredth) {
  engine::log::Capture log;
  test::GameAudioApp audio(GameSettings{.audio_volume = 0.5f});
  audio.run(10ms);
  EXPECT_TRUE(log.contains("Audio buses werden aufgebaut... (volume: 50%)"));
  EXPECT_TRUE(log.contains("Audio buses fertig, baba! collision_bus="));
  // Comparing the whole map also catches a missing or an extra bus. The collision value is 0.5
  // times 0.01.
  EXPECT_EQ(bus_volumes(audio.world()),
            (std::map<AudioBus, float>{
                {AudioBus::Spatial, 0.5f}, {AudioBus::Collision, 0.005f}, {AudioBus::Ui, 0.5f}}));
  // Built in the order Collision, Spatial, Ui, each marked with its bus type number.
  std::vector<std::pair<engine::Entity, BusType>> marked;
  for (auto [entity, monitor, marker] :
       audio.world().query<engine::Entity, const AudioLoudnessMonitor, const BusTypeMarker>()) {
    EXPECT_EQ(monitor.bus, marker.bus);
    marked.emplace_back(entity, marker.bus);
  }
  // A query promises no creation order, so the pairs are sorted by entity first; in this fresh
  // world that order stands for the order of spawning.
  std::sort(marked.begin(), marked.end());
  // Must stop the test on failure, since the lines below index three elements.
  ASSERT_EQ(marked.size(), 3u);
  EXPECT_EQ(marked[0].second, BusType::Collision);
  EXPECT_EQ(marked[1].second, BusType::Spatial);
  EXPECT_EQ(marked[2].second, BusType::Ui);
  const auto& state = audio.world().resource<GlobalVolumeState>();
  EXPECT_EQ(state.volume, 0.5f);
  EXPECT_EQ(state.last_applied, 0.5f);
}

TEST(AudioBuses, TheSettingReachesTheBusesOnlyWhenItMovesMoreThanAThousandth) {
  test::GameAudioApp audio(GameSettings{.audio_volume = 0.5f});
  audio.run(10ms);
  struct Step {
    float setting;
    float expected;  // the Spatial and Ui volume afterwards
  };
  // Each setting is compared with the last applied volume, not with the previous setting. 0.501 is
  // still within a thousandth of 0.5, and 0.502 is applied because it is 0.002 away from 0.5,
  // though only 0.001 from the step before. NaN changes nothing, as the expected 0.502 shows.
  const Step steps[] = {{0.5005f, 0.5f}, {0.501f, 0.5f}, {0.502f, 0.502f},
                        {NAN, 0.502f},   {0.0f, 0.0f},   {1.0f, 1.0f}};
  for (const Step& step : steps) {
    audio.world().resource_mut<GameSettings>()->audio_volume = step.setting;
    audio.run(10ms);
    auto volumes = bus_volumes(audio.world());
    EXPECT_EQ(volumes[AudioBus::Spatial], step.expected) << step.setting;
    EXPECT_EQ(volumes[AudioBus::Ui], step.expected) << step.setting;
    // The hundredth is a rounded float product, so this check allows a few units in the last
    // place, unlike the exact ones above.
    EXPECT_FLOAT_EQ(volumes[AudioBus::Collision], step.expected * 0.01f) << step.setting;
    EXPECT_EQ(audio.world().resource<GlobalVolumeState>().last_applied, step.expected);
  }
}

TEST(AudioBuses, TheCollisionBusSoundsFortyDecibelsBelowTheSpatialBus) {
  // A new app for each bus keeps the sounds of earlier measurements out of the mix.
  auto level_on = [](AudioBus bus) {
    test::GameAudioApp audio(GameSettings{.audio_volume = 1.0f});
    audio.run(10ms);
    // Looped, so that the tone lasts through the whole measurement.
    audio.commands().spawn(
        engine::audio::SamplePlayer{audio.tone(0.5), engine::audio::PlaybackMode::Loop},
        game_volume(1.0f), engine::audio::AudioConnections{{engine::audio::NodeLabel::of(bus)}});
    // This output is thrown away, which keeps the start of the sound out of the average.
    audio.run(20ms);
    auto out = audio.run(500ms);
    return test::channel_rms_db(out, 0, 0, out.size() / 2);
  };
  const double spatial = level_on(AudioBus::Spatial);
  // A sine with a peak of 0.5 has an RMS of 0.5 / sqrt(2), about 0.354 or -9.03 dB, so at volume 1
  // the bus must leave the level unchanged.
  EXPECT_NEAR(spatial, test::to_db(0.5 / std::sqrt(2.0)), 0.01);
  // A gain of 0.01 is 20 log10(0.01) = -40 dB.
  EXPECT_NEAR(level_on(AudioBus::Collision) - spatial, -40.0, 0.01);
  EXPECT_NEAR(level_on(AudioBus::Ui) - spatial, 0.0, 0.01);
}

TEST(AudioBuses, AtVolumeZeroTheBusesAreSilentButSoundsStillSpawn) {
  test::GameAudioApp audio(GameSettings{.audio_volume = 0.0f});
  audio.run(10ms);
  engine::Entity sound = play_one_shot_sound(audio.commands(), audio.tone(0.5, 0.5), 1.0f);
  audio.run(10ms);
  // Without this check the silence below would also pass if no sound had been spawned at all.
  EXPECT_TRUE(audio.world().has<engine::audio::SamplePlayer>(sound));
  // Compared exactly: a gain of zero leaves no remainder, so even a faint leak fails.
  EXPECT_EQ(test::peak(audio.run(100ms)), 0.0f);
}

}  // namespace
}  // namespace client::audio
