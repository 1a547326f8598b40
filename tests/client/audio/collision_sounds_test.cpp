/*
 * Checks the rules that turn a started collision between two bodies into at most one short sound.
 * The plain functions for material, volume and sample are tested first with fixed counters, then
 * the switch that follows the frame rate, and last the whole system inside a game audio app. There
 * a test spawns bodies, reports pairs for one frame, and looks at which emitter entities appeared
 * and which sample each one plays. The samples are silent but last a second, so emitters from
 * earlier frames are still there to be counted.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "engine/app/diagnostics.hpp"
#include "engine/assets/assets.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/collision_events.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_plugin.hpp"
#include "engine/transform/transform.hpp"
#include "src/bin/client/audio/buses.hpp"
#include "src/bin/client/audio/collision_sounds.hpp"
#include "src/protocol/ids.hpp"
#include "tests/client/audio/game_audio_app.hpp"

namespace client::audio {
namespace {

using namespace std::chrono_literals;
using engine::Entity;
using engine::audio::SampleHandle;
using engine::physics::CollisionStarted;
using SM = SurfaceMaterial;

// Each ranking is tried in both orders where order could matter: Tile beats Grass from either
// side, while Metal and Chainlink rank equal, so the first argument is returned. A body without a
// material never outranks one that has it, and Metal is the answer only when neither side has any.
TEST(CollisionMaterial, TheHigherPriorityWinsTheFirstOnATieAndMetalWithoutAny) {
  struct Case {
    std::optional<SM> a, b;
    SM material;
    SoundSet set;
  };
  const Case cases[] = {
      {SM::Grass, SM::Tile, SM::Tile, SoundSet::Glass},
      {SM::Tile, SM::Grass, SM::Tile, SoundSet::Glass},
      {SM::Metal, SM::Chainlink, SM::Metal, SoundSet::Metal},
      {SM::Chainlink, SM::Metal, SM::Chainlink, SoundSet::Metal},
      {SM::Wood, SM::Concrete, SM::Concrete, SoundSet::Concrete},
      {SM::Water, SM::Grass, SM::Water, SoundSet::Glass},
      {std::nullopt, SM::Concrete, SM::Concrete, SoundSet::Concrete},  // a prop on the ground
      {SM::Grass, std::nullopt, SM::Grass, SoundSet::Cardboard},
      {std::nullopt, std::nullopt, SM::Metal, SoundSet::Metal},  // two props
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collision_material(c.a, c.b), c.material);
    // Looks up the set from the expected material, not from the returned one, so a wrong ranking
    // and a wrong set fail separately.
    EXPECT_EQ(sound_set_of(c.material), c.set);
  }
}

// The expected values follow 0.3 + 0.002 * (7 * counter mod 100). For 3 that is 21 steps, giving
// 0.342. The multiplication is unsigned and may wrap: 2^64 - 7 ends in 09, so the largest counter
// gives nine steps and 0.318.
TEST(CollisionVolume, SpreadsByTheCounterBetweenPointThreeAndPointFiveWrapping) {
  EXPECT_FLOAT_EQ(collision_volume(0), 0.3f);
  EXPECT_FLOAT_EQ(collision_volume(3), 0.342f);
  EXPECT_FLOAT_EQ(collision_volume(57), 0.498f);          // 399 mod 100 = 99
  EXPECT_FLOAT_EQ(collision_volume(UINT64_MAX), 0.318f);  // 7 * (2^64 - 1) wraps to 2^64 - 7
}

// Sound sets whose samples are numbered in load order, all loaded unless left out.
struct NumberedSounds {
  explicit NumberedSounds(engine::assets::Assets<engine::audio::AudioSample>& samples)
      : samples(samples) {
    for (int set = 0; set < 5; ++set) {
      SoundList list;
      // The two lists differ in length on purpose to the checks: the same start number wraps at
      // three in the hard list and at two in the soft one.
      for (int i = 0; i < 3; ++i) list.hard.push_back(add());
      for (int i = 0; i < 2; ++i) list.soft.push_back(add());
      sounds.sets.push_back(list);
    }
  }
  // A second of silence: it plays long enough to be counted.
  SampleHandle add() {
    return samples.add(engine::audio::AudioSample{std::make_shared<engine::audio::SampleData>(
        engine::audio::SampleData{48000, 1, std::vector<float>(48000)})});
  }
  // The returned predicate holds a pointer to this object and reads `missing` on each call, so
  // later drops count for it too. It must not outlive the object.
  std::function<bool(const SampleHandle&)> loaded() {
    return [this](const SampleHandle& sample) { return !missing.contains(sample.id()); };
  }
  // Marks the samples as not loaded for the predicate only. They stay in the asset store, so a
  // system that asks the store still finds them.
  void drop(const std::vector<SampleHandle>& list) {
    for (const auto& sample : list) missing.insert(sample.id());
  }

  // A reference into a store owned elsewhere, which has to live as long as this object.
  engine::assets::Assets<engine::audio::AudioSample>& samples;
  CollisionSounds sounds;
  std::unordered_set<engine::assets::AssetId<engine::audio::AudioSample>> missing;
};

// The start place is the counter divided by three, modulo the length of the list: 4 gives 1, 8
// gives 2 and 10 gives 3, which wraps to 0 in a list of three. The drops below add up, so each
// check sees everything removed before it and reaches one fallback further.
TEST(CollisionSample, HardOrSoftByTheCounterThenTheFirstLoadedThenTheOtherListThenMetal) {
  engine::assets::Assets<engine::audio::AudioSample> samples;
  NumberedSounds n(samples);
  const SoundList& wood = n.sounds.of(SoundSet::Wood);
  const SoundList& metal = n.sounds.of(SoundSet::Metal);
  EXPECT_EQ(pick_collision_sample(n.sounds, SoundSet::Wood, 3, n.loaded()), wood.soft[1]);
  EXPECT_EQ(pick_collision_sample(n.sounds, SoundSet::Wood, 4, n.loaded()), wood.hard[1]);
  EXPECT_EQ(pick_collision_sample(n.sounds, SoundSet::Wood, 8, n.loaded()), wood.hard[2]);
  EXPECT_EQ(pick_collision_sample(n.sounds, SoundSet::Wood, 10, n.loaded()),
            wood.hard[0]);  // 3 mod 3
  n.drop({wood.hard[1]});   // a failed or unfinished load is passed over
  EXPECT_EQ(pick_collision_sample(n.sounds, SoundSet::Wood, 4, n.loaded()), wood.hard[2]);
  n.drop(wood.hard);
  // The other list is entered at the same start number: 4 / 3 = 1, and 1 mod 2 is soft[1].
  EXPECT_EQ(pick_collision_sample(n.sounds, SoundSet::Wood, 4, n.loaded()), wood.soft[1]);
  n.drop(wood.soft);
  EXPECT_EQ(pick_collision_sample(n.sounds, SoundSet::Wood, 4, n.loaded()), metal.hard[1]);
  n.drop(metal.hard);
  // Metal's soft samples are still loaded here, yet nothing is picked: the last fallback looks at
  // Metal's hard list alone.
  EXPECT_EQ(pick_collision_sample(n.sounds, SoundSet::Wood, 4, n.loaded()), std::nullopt);
}

// The frame-rate watch, one frame-rate sample per call.
struct Watch {
  // Supplies by hand the four resources that the update works on, so no app or schedule is needed.
  Watch(CollisionSoundsMode mode) {
    world.insert_resource(GameSettings{.collision_sounds_mode = mode});
    world.insert_resource(CollisionSystemState{});
    world.insert_resource(engine::FrameTimeDiagnostics{});
    world.insert_resource(engine::Time{});
  }
  void sample(float fps, int count = 1) {
    for (int i = 0; i < count; ++i) {
      auto diagnostics = world.resource_mut<engine::FrameTimeDiagnostics>();
      diagnostics->frame_count = 1;
      // Frame time is the inverse of the rate: 60 fps is written as 16.67 ms.
      diagnostics->smoothed_frame_time_ms = 1000.0 / fps;
      // The clock moves with every sample because the limit on log lines is measured in elapsed
      // time.
      world.resource_mut<engine::Time>()->elapsed += 100ms;
      update_collision_system_state(world);
    }
  }
  bool enabled() { return world.resource<CollisionSystemState>().enabled; }

  engine::log::Capture log;
  engine::World world;
};

// The gap between the two thresholds keeps a rate that hovers around 30 from flipping the sounds
// on and off: they go off below an average of 30 and come back at 40 or more.
TEST(CollisionSoundSwitch, AutoGoesOffBelowTheThresholdAndBackOnlyTenAbove) {
  Watch watch(CollisionSoundsMode::Auto);
  watch.sample(60, 60);
  // Two samples of 60 are left in the window of 60: (2 * 60 + 58 * 29) / 60 = 30.03, still above
  // the threshold. The next low sample makes it (60 + 59 * 29) / 60 = 29.52.
  watch.sample(29, 58);
  EXPECT_TRUE(watch.enabled());
  watch.sample(29);  // the 59th low sample brings the average of 60 below 30
  EXPECT_FALSE(watch.enabled());
  EXPECT_EQ(watch.log.count("Collision sounds abgeschaltet wegen low FPS (avg: 29.516666 < 30)"),
            1u);
  // More than enough samples to push out all the older ones, so the average is exactly 39: above
  // the lower threshold but short of the upper one.
  watch.sample(39, 200);
  EXPECT_FALSE(watch.enabled());
  // One 39 is still in the window and holds the average at 39.98.
  watch.sample(40, 59);
  EXPECT_FALSE(watch.enabled());
  watch.sample(40);
  EXPECT_TRUE(watch.enabled());
  EXPECT_EQ(watch.log.count("Collision sounds wieder aktiv (avg FPS: 40 >= 40)"), 1u);

  // Switching to Enabled turns them on at once, whatever the frame rate.
  watch.sample(5, 60);
  EXPECT_FALSE(watch.enabled());
  watch.world.resource_mut<GameSettings>()->collision_sounds_mode = CollisionSoundsMode::Enabled;
  watch.sample(5);
  EXPECT_TRUE(watch.enabled());
}

TEST(CollisionSoundSwitch, ASwitchWithinASecondOfTheLastLoggedOneIsQuiet) {
  Watch watch(CollisionSoundsMode::Auto);
  // With a window of one sample the average is the latest rate, so each call below can switch the
  // state.
  watch.world.resource_mut<CollisionSystemState>()->fps_window = 1;
  watch.sample(60, 20);  // 2 s in
  watch.sample(10);
  watch.sample(60);  // 100 ms later: back on, quietly
  watch.sample(10);
  EXPECT_EQ(watch.log.count("abgeschaltet"), 1u);
  EXPECT_EQ(watch.log.count("wieder aktiv"), 0u);
  // Only the log line is held back. The third switch took effect although it was not logged.
  EXPECT_FALSE(watch.enabled());
}

// The game's audio with collision sounds over stand-in bodies whose collisions the test reports.
struct Collisions {
  // The asset store must exist before the numbered samples are added to it, which the order of the
  // members guarantees. The systems are registered before their resources, but the resources are
  // all in place when the first update runs.
  Collisions()
      : audio(GameSettings{.audio_volume = 0.5f}),
        numbered(audio.world()
                     .resource_mut<engine::assets::Assets<engine::audio::AudioSample>>()
                     .bypass_change_detection()) {
    audio.app.add_message<CollisionStarted>();
    audio.app.add_systems(engine::Update,
                          engine::systems<update_collision_system_state, play_collision_sounds>());
    audio.world().insert_resource(numbered.sounds);
    audio.world().insert_resource(CollisionSoundCooldowns{});
    audio.world().insert_resource(CollisionSoundFrameCounter{});
    audio.world().insert_resource(CollisionSystemState{});
    audio.app.update_by(100ms);  // past the first global interval
  }
  Entity body(std::optional<SM> material, glm::vec3 at) {
    Entity entity =
        audio.world().spawn(engine::Transform::from_translation(at), engine::GlobalTransform{});
    // Writes the translation column directly, so the world position is right from the moment of
    // spawning and does not depend on a transform pass.
    audio.world().get_mut<engine::GlobalTransform>(entity)->matrix[3] = glm::vec4(at, 1);
    // A body without the component stands for a prop, whose material is absent rather than some
    // default.
    if (material) audio.world().insert(entity, *material);
    return entity;
  }
  // Reports the pairs as started in one frame of `frame` length.
  void frame(std::vector<std::pair<Entity, Entity>> pairs, engine::Duration length = 10ms) {
    // The messages are written before the update so that the systems meet them in that same frame.
    for (auto [a, b] : pairs) audio.world().write_message(CollisionStarted{a, b});
    audio.app.update_by(length);
  }
  // The collision sounds spawned so far (they live while their sample plays: all are silent).
  std::vector<Entity> sounds() { return audio.app.entities_with<CollisionSoundEmitter>(); }
  const SoundList& list(SoundSet set) { return audio.world().resource<CollisionSounds>().of(set); }
  // Compares sample handles, so it tells which list a sound came from without caring which place
  // the counter chose.
  bool in(const std::vector<SampleHandle>& list, Entity sound) {
    const auto& played = audio.world().get<engine::audio::SamplePlayer>(sound)->sample;
    return std::find(list.begin(), list.end(), played) != list.end();
  }

  engine::log::Capture log;
  // Must stay above `numbered`, whose initializer reaches into this app's world; members are built
  // in the order they are declared.
  test::GameAudioApp audio;
  NumberedSounds numbered;
};

TEST(CollisionSounds, PlayTheWinningSurfacesSetBetweenTheBodiesOnTheCollisionBus) {
  Collisions collisions;
  Entity grass = collisions.body(SM::Grass, {0, 0, 0});
  Entity tile = collisions.body(SM::Tile, {2, 0, 4});
  collisions.frame({{grass, tile}});
  auto sounds = collisions.sounds();
  ASSERT_EQ(sounds.size(), 1u);
  const auto& world = collisions.audio.world();
  // The counter is 2 after the settling frame: hard list, start 0.
  EXPECT_EQ(world.get<engine::audio::SamplePlayer>(sounds[0])->sample,
            collisions.list(SoundSet::Glass).hard[0]);
  // Halfway between (0, 0, 0) and (2, 0, 4).
  EXPECT_EQ(world.get<engine::Transform>(sounds[0])->translation, glm::vec3(1, 0, 2));
  // 0.3 + 0.002 * 14 = 0.328, the same figure that the log line below shows.
  EXPECT_FLOAT_EQ(world.get<engine::audio::VolumeNode>(sounds[0])->volume.linear_gain(),
                  collision_volume(2));
  EXPECT_EQ(std::get<engine::audio::NodeLabel>(
                world.get<engine::audio::AudioConnections>(sounds[0])->targets.at(0)),
            engine::audio::NodeLabel::of(AudioBus::Collision));
  EXPECT_TRUE(world.has<engine::audio::SpatialPanner>(sounds[0]));
  EXPECT_TRUE(
      collisions.log.contains("collision sound spawned: vol=0.328, pos=Vec3(1.0, 0.0, 2.0), "
                              "connecting to AudioBus::Collision"));
}

// Times count from the first sound. The pair is the same in either order, as {b, a} is refused at
// 30 ms when the global wait is long over. A refused collision does not restart the wait: the pair
// sounds at 50 ms although it was turned down 20 ms earlier.
TEST(CollisionSounds, CooldownsLetOneSoundAFrameAndOnePerPairEvery50Ms) {
  Collisions collisions;
  Entity a = collisions.body(std::nullopt, {0, 0, 0});
  Entity b = collisions.body(std::nullopt, {1, 0, 0});
  Entity c = collisions.body(SM::Wood, {2, 0, 0});
  Entity d = collisions.body(SM::Wood, {3, 0, 0});
  collisions.frame({{a, b}, {c, d}}, 20ms);  // two in one frame: only the first sounds
  ASSERT_EQ(collisions.sounds().size(), 1u);
  EXPECT_TRUE(collisions.in(collisions.list(SoundSet::Metal).hard, collisions.sounds()[0]));
  collisions.frame({{c, d}}, 10ms);  // another pair 10 ms later: within the global 16 ms
  EXPECT_EQ(collisions.sounds().size(), 1u);
  collisions.frame({{b, a}}, 20ms);  // the same pair 30 ms after its sound: within 50 ms
  EXPECT_EQ(collisions.sounds().size(), 1u);
  collisions.frame({{a, b}}, 20ms);  // 50 ms after: sounds again
  EXPECT_EQ(collisions.sounds().size(), 2u);
  // 20 ms after the last sound the global wait is over, and this pair has not sounded before, so
  // no wait of its own applies.
  collisions.frame({{c, d}}, 20ms);
  EXPECT_EQ(collisions.sounds().size(), 3u);
}

TEST(CollisionSounds, NothingForTheLocalPlayerAtVolumeZeroOrWhileSwitchedOff) {
  Collisions collisions;
  Entity player = collisions.body(std::nullopt, {0, 0, 0});
  collisions.audio.world().insert(player, quarvel::protocol::LocalPlayer{});
  Entity prop = collisions.body(std::nullopt, {1, 0, 0});
  Entity ground = collisions.body(SM::Concrete, {0, -1, 0});
  collisions.frame({{player, prop}});
  EXPECT_TRUE(collisions.sounds().empty());

  collisions.audio.world().resource_mut<GameSettings>()->audio_volume = 0.0f;
  // The size is kept to show that a muted collision leaves no cooldown entry behind, which would
  // delay the pair's next sound.
  const auto before =
      collisions.audio.world().resource<CollisionSoundCooldowns>().pair_last_sound.size();
  collisions.frame({{prop, ground}});
  EXPECT_TRUE(collisions.sounds().empty());
  EXPECT_EQ(collisions.audio.world().resource<CollisionSoundCooldowns>().pair_last_sound.size(),
            before);
  collisions.audio.world().resource_mut<GameSettings>()->audio_volume = 0.5f;
  collisions.frame({});  // the events of the silent frame are gone for good
  EXPECT_TRUE(collisions.sounds().empty());

  collisions.audio.world().resource_mut<GameSettings>()->collision_sounds_mode =
      CollisionSoundsMode::Disabled;
  collisions.frame({{prop, ground}});
  EXPECT_TRUE(collisions.sounds().empty());
  collisions.audio.world().resource_mut<GameSettings>()->collision_sounds_mode =
      CollisionSoundsMode::Enabled;
  // The new mode counts in the very frame after it is set, and the collision refused while
  // disabled has left nothing that holds this one back.
  collisions.frame({{prop, ground}});
  ASSERT_EQ(collisions.sounds().size(), 1u);
  // Either list will do, since the test does not follow the frame counter this far.
  EXPECT_TRUE(collisions.in(collisions.list(SoundSet::Concrete).hard, collisions.sounds()[0]) ||
              collisions.in(collisions.list(SoundSet::Concrete).soft, collisions.sounds()[0]));
}

TEST(CollisionSounds, WithNothingLoadedOnlyADebugLineNamesTheSurface) {
  engine::log::set_filter("debug");
  Collisions collisions;
  // Metal has to go as well, because it is the fallback when Wood has nothing loaded. The samples
  // are removed from the real store here, as the system under test does not use the predicate of
  // `NumberedSounds`.
  for (SoundSet set : {SoundSet::Wood, SoundSet::Metal}) {
    for (const auto* list : {&collisions.list(set).hard, &collisions.list(set).soft}) {
      for (const SampleHandle& sample : *list) collisions.numbered.samples.remove(sample);
    }
  }
  Entity a = collisions.body(SM::Wood, {0, 0, 0});
  Entity b = collisions.body(SM::Wood, {1, 0, 0});
  collisions.frame({{a, b}});
  EXPECT_TRUE(collisions.sounds().empty());
  EXPECT_TRUE(collisions.log.contains("No collision sounds loaded yet for Wood"));
  // Puts the filter back for the tests that follow in the same process. The checks above use
  // EXPECT, so a failed one still reaches this line.
  engine::log::set_filter("info");
}

// The only test here in which physics produces the collisions. The box has no material, so the
// ground's Wood decides the set.
TEST(CollisionSounds, ABoxLandingOnWoodenGroundSoundsAndTheEventMarkerFollowsTheSwitch) {
  Collisions collisions;
  auto& app = collisions.audio.app;
  app.add_plugins(engine::physics::PhysicsPlugin{});
  app.insert_resource(engine::FixedTime::from_hz(60.0));
  app.add_systems(
      engine::Update,
      engine::systems<enable_collision_events_for_objects, disable_collision_events_for_objects>());
  Entity ground =
      app.world().spawn(engine::physics::RigidBody::Static, engine::physics::Collider::half_space(),
                        engine::Transform{}, SM::Wood);
  // With half a metre from centre to face, the box starts 1.5 m above the ground and has to fall
  // before anything can sound.
  Entity box = app.world().spawn(engine::physics::RigidBody::Dynamic,
                                 engine::physics::Collider::cuboid({0.5f, 0.5f, 0.5f}),
                                 engine::Transform::from_xyz(0, 2, 0));
  app.update_frames(90);
  // The box was spawned without this marker, so its presence shows that the enabling system has
  // run.
  EXPECT_TRUE(app.world().has<engine::physics::CollisionEventsEnabled>(box));
  auto sounds = collisions.sounds();
  // Exactly one: the box resting on the ground afterwards adds no further sounds.
  ASSERT_EQ(sounds.size(), 1u);
  const auto& wood = collisions.list(SoundSet::Wood);
  EXPECT_TRUE(collisions.in(wood.hard, sounds[0]) || collisions.in(wood.soft, sounds[0]));

  app.world().resource_mut<GameSettings>()->collision_sounds_mode = CollisionSoundsMode::Disabled;
  app.update_frames(2);
  EXPECT_FALSE(app.world().has<engine::physics::CollisionEventsEnabled>(box));
  EXPECT_FALSE(app.world().has<engine::physics::CollisionEventsEnabled>(ground));
}

}  // namespace
}  // namespace client::audio
