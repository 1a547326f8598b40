/*
 * Sends server messages straight into the client's dispatcher and checks what becomes of them in
 * the log, the entities, the tracker and the mixed audio. The log can be checked right after a
 * message, while the tests run at least a frame before they look at entities, so that queued
 * commands are applied. Stops take a second step: ids wait in PendingEffectStops until
 * stop_running_effects works them off during Update. A test that expects to hear something first
 * has to wait for the sample to load, which hear() does.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/audio/components.hpp"
#include "engine/log/log.hpp"
#include "engine/transform/transform.hpp"
#include "src/bin/client/audio/buses.hpp"
#include "src/bin/client/net/dispatch.hpp"
#include "src/bin/client/net/limits.hpp"
#include "src/bin/client/net/server_sounds.hpp"
#include "tests/client/audio/game_audio_app.hpp"
#include "tests/support/fixtures/sound_files.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace client::net {
namespace {

namespace protocol = quarvel::protocol;
using namespace std::chrono_literals;
using M = protocol::ServerMessage;
using engine::audio::NodeLabel;
using protocol::RunningEffectId;

// Sounds addressed to this id are for the local player; the tests use 6 as somebody else.
constexpr protocol::PlayerId kMe{5};

engine::assets::AssetSources cache_with_sounds(const std::filesystem::path& folder) {
  test::write_tone_ogg(folder / "sound/test/loop.ogg", 1.0, 1000.0, 0.25);
  test::write_tone_ogg(folder / "sound/test/short.ogg", 0.1, 1000.0, 0.25);
  engine::assets::AssetSources sources;
  sources.add("cache", folder);
  return sources;
}

// The game's audio with the dispatcher's sound arms, stopping and clean-up.
struct ServerSounds {
  ServerSounds() : audio({}, cache_with_sounds(folder.path())) {
    audio.app.init_resource<PendingEffectStops>();
    audio.app.add_systems(engine::Update, engine::system<stop_running_effects>());
    state.local_player_id = kMe;
    audio.run(10ms);
  }

  template <class T>
  void send(T message) {
    auto& world = audio.world();
    // Built anew for each message, as it points into the world's resources and the fixture's
    // members. bypass_change_detection() keeps the making of the context from marking the tracker
    // or the stops as changed.
    DispatchContext context{
        world.commands(),
        state,
        chat,
        WorldObjectAssets{meshes, materials, box_material, nullptr},
        std::nullopt,
        nullptr,
        16,
        &world.resource<engine::assets::AssetServer>(),
        &world.resource_mut<audio::AudioInstanceTracker>().bypass_change_detection(),
        &world.resource_mut<PendingEffectStops>().bypass_change_detection()};
    handle_server_message(M{std::move(message)}, context);
  }

  // Mixes until the samples have loaded and something sounds, then `duration` more.
  std::vector<float> hear(engine::Duration duration = 100ms) {
    // Each pass mixes and drops 10 ms; the sleep gives the loading threads time. The deadline is
    // in real time, so a sound that never comes ends in a failed expectation after 10 s instead of
    // a hang.
    for (const auto give_up = std::chrono::steady_clock::now() + 10s;
         test::peak(audio.run(10ms)) == 0.0f && std::chrono::steady_clock::now() < give_up;)
      std::this_thread::sleep_for(2ms);
    return audio.run(duration);
  }
  std::vector<engine::Entity> sounds() {
    return audio.app.entities_with<engine::audio::SamplePlayer>();
  }
  const auto& tracker() { return audio.world().resource<audio::AudioInstanceTracker>().sounds; }
  // Spawned directly rather than through commands, so the entity exists before the next send()
  // looks it up in world_objects.
  engine::Entity object(protocol::WorldObjectId id) {
    engine::Entity entity = audio.world().spawn(engine::Transform::from_xyz(0, 0, -2));
    state.world_objects[id] = entity;
    return entity;
  }

  engine::log::Capture log;
  // Declared before `audio` because the constructor needs its path to build the app; members are
  // destroyed in reverse, so the app goes before the folder.
  test::TempDir folder;
  test::GameAudioApp audio;
  ClientState state;
  ui::chat::ChatState chat;
  engine::render::Assets<engine::render::Mesh> meshes;
  engine::render::Assets<engine::render::StandardMaterial> materials;
  std::optional<engine::render::StandardMaterialHandle> box_material;
};

TEST(ServerSounds, ALoopingSoundPlaysUntilItsStopAndAStopOfAnUnknownIdStopsNothing) {
  ServerSounds server;
  server.send(M::StartSound{RunningEffectId{7}, "test/loop.ogg", {1, 0, 0}, 1.0f, true, 500});
  EXPECT_TRUE(server.log.contains(
      "Starting looping sound 'test/loop.ogg' at [1.0, 0.0, 0.0] (effect_id: RunningEffectId(7))"));
  EXPECT_GT(test::peak(server.hear(1500ms)), 0.1f);  // past its 500 ms and its 1 s sample
  server.send(M::StopSound{RunningEffectId{9}});
  server.audio.run(20ms);
  // An id with no sound must not stay queued, or it could stop a later sound that starts under the
  // same id.
  EXPECT_TRUE(server.audio.world().resource<PendingEffectStops>().ids.empty());
  EXPECT_EQ(server.sounds().size(), 1u);

  // Both stops arrive before a frame runs; the sound must still be stopped, and logged, just once.
  server.send(M::StopSound{RunningEffectId{7}});
  server.send(M::StopSound{RunningEffectId{7}});
  EXPECT_TRUE(server.log.contains("Queuing effect RunningEffectId(7) for stop"));
  server.audio.run(20ms);
  EXPECT_EQ(server.log.count("Stopping sound effect RunningEffectId(7)"), 1u);
  EXPECT_TRUE(server.sounds().empty());
  EXPECT_TRUE(server.tracker().empty());
  EXPECT_EQ(test::peak(server.audio.run(50ms)), 0.0f);
}

TEST(ServerSounds, ATimedSoundEndsWithItsSampleWhateverItsDuration) {
  ServerSounds server;
  server.send(M::StartSound{RunningEffectId{3}, "test/short.ogg", {0, 0, 0}, 0.5f, false, 5000});
  EXPECT_TRUE(server.log.contains("Starting timed sound 'test/short.ogg'"));
  server.hear();
  server.audio.run(100ms);
  EXPECT_TRUE(server.sounds().empty());
}

TEST(ServerSounds, ScriptSoundsGoToTheirBusAndOnlyToTheirPlayer) {
  ServerSounds server;
  server.send(M::ScriptPlaySound{"test/short.ogg", {1, 2, 3}, 0.5f, protocol::PlayerId{6}});
  server.audio.run(10ms);
  EXPECT_TRUE(server.sounds().empty());
  EXPECT_FALSE(server.log.contains("Playing script sound"));

  server.send(M::ScriptPlaySound{"test/short.ogg", {1, 2, 3}, 0.5f, kMe});
  EXPECT_TRUE(server.log.contains(
      "Playing script sound 'test/short.ogg' at [1.0, 2.0, 3.0] (volume: 0.5)"));
  server.send(M::ScriptPlaySound{"test/short.ogg", {1, 2, 3}, 1.0f, std::nullopt});
  EXPECT_TRUE(server.log.contains("at [1.0, 2.0, 3.0] (volume: 1)"));
  server.audio.run(10ms);
  // Keyed by whether the sound has a SpatialPanner. Both 0.1 s sounds are still there after 10 ms:
  // the one sent to kMe has no place and goes to the UI bus, the one for everyone is placed in the
  // world.
  std::map<bool, NodeLabel> bus_of_placed;
  for (auto [player, connections, placed] :
       server.audio.world()
           .query<const engine::audio::SamplePlayer, const engine::audio::AudioConnections,
                  engine::Opt<const engine::audio::SpatialPanner>>()) {
    bus_of_placed[placed != nullptr] = std::get<NodeLabel>(connections.targets.at(0));
  }
  EXPECT_EQ(bus_of_placed.at(false), NodeLabel::of(audio::AudioBus::Ui));  // the local player's
  EXPECT_EQ(bus_of_placed.at(true), NodeLabel::of(audio::AudioBus::Spatial));
  // Script sounds carry no RunningEffectId, so there is nothing to track them by.
  EXPECT_TRUE(server.tracker().empty());
}

TEST(ServerSounds, AnAttachedSoundFollowsItsObjectAndEndsWithIt) {
  ServerSounds server;
  engine::Entity crate = server.object(protocol::WorldObjectId{4});
  server.send(M::StartSoundAttached{
      RunningEffectId{1}, "test/loop.ogg", protocol::WorldObjectId{4}, 1.0f, 10.0f, true, {}});
  // Object 8 was never registered: the request is logged both as playing and as unknown, and
  // spawns nothing, so one sound remains below.
  server.send(M::ScriptPlaySoundAttached{"test/loop.ogg", protocol::WorldObjectId{8}, 1.0f, 5.0f});
  EXPECT_TRUE(server.log.contains(
      "Playing attached sound 'test/loop.ogg' on object WorldObjectId(8) (volume: 1, range: 5)"));
  EXPECT_TRUE(
      server.log.contains("Received ScriptPlaySoundAttached for unknown object WorldObjectId(8)"));
  EXPECT_GT(test::peak(server.hear()), 0.02f);
  ASSERT_EQ(server.sounds().size(), 1u);
  EXPECT_EQ(server.audio.world().get<engine::ChildOf>(server.sounds()[0])->parent, crate);
  server.audio.world().despawn_recursive(crate);
  server.audio.run(10ms);
  EXPECT_EQ(test::peak(server.audio.run(50ms)), 0.0f);
}

TEST(ServerSounds, RunningEffectsStartFromTheirBeginningAndSkipUnknownObjects) {
  ServerSounds server;
  server.object(protocol::WorldObjectId{2});
  protocol::RunningEffect placed{protocol::RunningEffect::Sound{
      RunningEffectId{10}, "test/loop.ogg", {0, 0, 0}, 1.0f, true, {}, 7500}};
  protocol::RunningEffect lost{protocol::RunningEffect::SoundAttached{RunningEffectId{11},
                                                                      "test/loop.ogg",
                                                                      protocol::WorldObjectId{99},
                                                                      1.0f,
                                                                      5.0f,
                                                                      true,
                                                                      {},
                                                                      9000}};
  // Starts at 12000, after the list's server time of 10000: the elapsed time is held at 0s rather
  // than going negative.
  protocol::RunningEffect attached{
      protocol::RunningEffect::SoundAttached{RunningEffectId{12},
                                             "test/loop.ogg",
                                             protocol::WorldObjectId{2},
                                             1.0f,
                                             5.0f,
                                             false,
                                             {},
                                             12000}};
  // Elapsed is the list's server time minus the effect's start: 10000 - 7500 = 2500 ms, logged as
  // 2.5s for id 10. Id 11 names an unknown object and is skipped, leaving two.
  server.send(M::RunningEffects{{placed, lost, attached}, 10000});
  EXPECT_TRUE(server.log.contains(
      "Received 3 running effects from server (server_time: 10000, local_time: "));
  EXPECT_TRUE(
      server.log.contains("Starting looping sound 'test/loop.ogg' at [0.0, 0.0, 0.0] (effect_id: "
                          "RunningEffectId(10), elapsed: 2.5s)"));
  EXPECT_TRUE(server.log.contains("Received RunningEffect for unknown object WorldObjectId(99)"));
  EXPECT_TRUE(
      server.log.contains("Starting timed attached sound 'test/loop.ogg' on object "
                          "WorldObjectId(2) (effect_id: RunningEffectId(12), elapsed: 0s)"));
  server.audio.run(10ms);
  EXPECT_EQ(server.tracker().size(), 2u);
  EXPECT_EQ(server.sounds().size(), 2u);
}

TEST(ServerSounds, ANewSoundUnderATrackedIdStopsTheOldOne) {
  ServerSounds server;
  server.send(M::StartSound{RunningEffectId{7}, "test/loop.ogg", {0, 0, 0}, 1.0f, true, {}});
  const double one = test::channel_rms(server.hear(200ms), 0, 0, 9600);
  server.send(M::StartSound{RunningEffectId{7}, "test/loop.ogg", {0, 0, 0}, 1.0f, true, {}});
  server.audio.run(30ms);
  EXPECT_EQ(server.sounds().size(), 1u);
  // If the old sound played on, two copies of the same tone would overlap and move the level away
  // from that of one.
  EXPECT_NEAR(test::channel_rms(server.audio.run(200ms), 0, 0, 9600), one, one * 0.01);
  server.send(M::StopSound{RunningEffectId{7}});
  server.audio.run(20ms);
  EXPECT_EQ(test::peak(server.audio.run(50ms)), 0.0f);  // nothing orphaned plays on
}

// Past the sounds a game may track, a new id is refused with one warning; an id tracked before
// still takes its new sound.
TEST(ServerSounds, PastTheTrackedLimitNewIdsAreRefusedWithOneWarning) {
  ServerSounds server;
  const auto start = [&](std::uint64_t id) {
    server.send(M::StartSound{RunningEffectId{id}, "test/short.ogg", {0, 0, 0}, 1.0f, false, {}});
  };
  // All are sent before a frame runs. With the limit of 1024 named in the warning, ids 0 to 1023
  // are taken and 1024 to 1028 refused: five refusals, one warning. The 10 ms run that follows is
  // shorter than the 0.1 s sample, so no sound ends by itself before the count.
  for (std::uint64_t id = 0; id < kMaxTrackedSounds + 5; ++id) start(id);
  server.audio.run(10ms);
  EXPECT_EQ(server.tracker().size(), kMaxTrackedSounds);
  EXPECT_FALSE(server.tracker().contains(RunningEffectId{kMaxTrackedSounds}));
  EXPECT_EQ(server.log.count("The server sent more tracked sounds than the 1024"), 1u);
  const engine::Entity before = server.tracker().at(RunningEffectId{3});
  start(3);
  server.audio.run(10ms);
  EXPECT_EQ(server.tracker().size(), kMaxTrackedSounds);
  EXPECT_NE(server.tracker().at(RunningEffectId{3}), before);
}

TEST(ServerSounds, LeavingTheGameSilencesEveryServerSoundAndEmptiesTheTracker) {
  ServerSounds server;
  server.send(M::StartSound{RunningEffectId{7}, "test/loop.ogg", {0, 0, 0}, 1.0f, true, {}});
  // Untracked, so the clean-up has to find it by other means than the tracker.
  server.send(M::ScriptPlaySound{"test/loop.ogg", {0, 0, 0}, 1.0f, std::nullopt});
  server.hear();
  cleanup_server_sounds(server.audio.world());
  server.audio.run(10ms);
  EXPECT_TRUE(server.sounds().empty());
  EXPECT_TRUE(server.tracker().empty());
  EXPECT_EQ(test::peak(server.audio.run(50ms)), 0.0f);
}

TEST(ServerSounds, UnusableNamesVolumesAndPositionsPlayNothing) {
  ServerSounds server;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  server.send(M::StartSound{RunningEffectId{1}, "../../secret.ogg", {0, 0, 0}, 1.0f, true, {}});
  server.send(M::StartSound{RunningEffectId{2}, "test/loop.ogg", {0, 0, 0}, nan, true, {}});
  server.send(M::StartSound{RunningEffectId{3}, "test/loop.ogg", {nan, 0, 0}, 1.0f, true, {}});
  server.send(M::StartSound{RunningEffectId{4}, "test/loop.ogg", {0, 1e30f, 0}, 1.0f, true, {}});
  server.send(M::ScriptPlaySound{"test/loop.ogg", {0, 0, 0}, 1.0f, kMe});  // fine, for contrast
  server.send(M::ScriptPlaySound{"test/loop.ogg", {0, 0, 0}, 1e9f, kMe});  // turned down
  server.audio.run(10ms);
  // Counts the climbing path, the NaN volume, the NaN coordinate and the 1e30 coordinate. The
  // volume of 1e9 is not among them: a finite volume that is too large is lowered to
  // kMaxServerVolume and still plays.
  EXPECT_EQ(server.log.count("refused"), 4u);
  EXPECT_TRUE(server.tracker().empty());
  std::vector<float> volumes;
  for (auto [volume] :
       server.audio.world()
           .query<const engine::audio::VolumeNode, engine::With<engine::audio::SamplePlayer>>())
    volumes.push_back(volume.volume.linear_gain());
  // The query's order is not part of the test, so the volumes are sorted before comparing.
  std::sort(volumes.begin(), volumes.end());
  EXPECT_EQ(volumes, (std::vector<float>{1.0f, kMaxServerVolume}));
}

TEST(ServerSoundPath, OnlyPlainRelativeNamesBelowTheSoundFolder) {
  // nullopt means the name is refused. The name with a NUL is given its length of 6, as a string
  // built from the bare literal would end at the NUL and be just "a".
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"a.ogg", "cache://sound/a.ogg"},
      {"physics/metal/hit1.ogg", "cache://sound/physics/metal/hit1.ogg"},
      {"", std::nullopt},
      {"../a.ogg", std::nullopt},
      {"a/../../b.ogg", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"a\\b.ogg", std::nullopt},
      {"\\\\host\\share.ogg", std::nullopt},
      {std::string("a\0.ogg", 6), std::nullopt},
      {"cache://a.ogg", std::nullopt},
      {"http://example.org/a.ogg", std::nullopt},
      {"a.ogg#label", std::nullopt},
      {"C:a.ogg", std::nullopt},
  };
  for (const auto& [name, path] : cases) EXPECT_EQ(server_sound_path(name), path) << name;
}

}  // namespace
}  // namespace client::net
