/*
 * Tests when a footstep is due, which sample it takes and how loud it is. The sample choice is
 * checked alone with a made-up set of missing samples; the timing is checked by moving a player by
 * hand over physics ground and recording each sample player in the frame it appears. The stepping
 * state carries distance, last position and step count from frame to frame, so most tests depend
 * on the second of standing still that comes before them. The last test walks through the real
 * game by key press.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/assets/assets.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_plugin.hpp"
#include "engine/transform/transform.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/audio/footsteps.hpp"
#include "src/protocol/ids.hpp"
#include "tests/client/audio/game_audio_app.hpp"
#include "tests/client/game/game_driver.hpp"

namespace client::audio {
namespace {

using namespace std::chrono_literals;
using engine::Entity;
using engine::audio::SampleHandle;
using SM = SurfaceMaterial;

// Places in `FootstepSounds::lists`, used to name the expected list in the tables below.
constexpr std::size_t kConcrete = 0, kMetalGrate = 2, kGrass = 5, kSlosh = 6;

// Seven lists of four short silences, all loaded unless dropped.
struct StepSounds {
  explicit StepSounds(test::GameAudioApp& audio) : audio(audio) {
    for (auto& list : sounds.lists) {
      for (int i = 0; i < 4; ++i) list.push_back(audio.tone(0.0, 0.1));
    }
  }
  // Removes the samples from the store itself, so the running system finds them gone. The handles
  // stay in the lists, and `where` can still place them.
  void drop(std::size_t list, std::vector<int> numbers = {0, 1, 2, 3}) {
    for (int n : numbers) {
      audio.world().resource_mut<engine::assets::Assets<engine::audio::AudioSample>>()->remove(
          sounds.lists[list][n]);
    }
  }
  // Which list and place a sample holds.
  std::pair<std::size_t, int> where(const SampleHandle& sample) const {
    for (std::size_t list = 0; list < sounds.lists.size(); ++list) {
      for (int n = 0; n < 4; ++n) {
        if (sounds.lists[list][n] == sample) return {list, n};
      }
    }
    // A place that no list has, so an unknown sample can never match an expected one.
    return {99, -1};
  }

  test::GameAudioApp& audio;
  FootstepSounds sounds;
};

// The step number modulo four is the place where the search starts, and it moves on past missing
// samples: from 1, with 1 and 2 gone, it finds 3. Concrete is searched from the same number, so
// step 6 starts at 6 mod 4 = 2.
TEST(FootstepSample, ItsSurfacesListFromTheStepNumberOnThenConcrete) {
  test::GameAudioApp audio;
  StepSounds steps(audio);
  struct Case {
    const char* name;
    SM surface;
    std::uint64_t n;
    std::vector<std::pair<std::size_t, int>> missing;
    std::optional<std::pair<std::size_t, int>> picked;
  };
  const std::vector<Case> cases = {
      {"grass, first step", SM::Grass, 0, {}, std::pair{kGrass, 0}},
      {"grass, sixth step wraps", SM::Grass, 5, {}, std::pair{kGrass, 1}},
      {"chainlink is the metal grate", SM::Chainlink, 2, {}, std::pair{kMetalGrate, 2}},
      {"water sloshes", SM::Water, 3, {}, std::pair{kSlosh, 3}},
      {"grass 1 and 2 missing: the next loaded",
       SM::Grass,
       1,
       {{kGrass, 1}, {kGrass, 2}},
       std::pair{kGrass, 3}},
      {"no grass: concrete from the step number",
       SM::Grass,
       6,
       {{kGrass, 0}, {kGrass, 1}, {kGrass, 2}, {kGrass, 3}},
       std::pair{kConcrete, 2}},
      {"no concrete on concrete: nothing",
       SM::Concrete,
       0,
       {{kConcrete, 0}, {kConcrete, 1}, {kConcrete, 2}, {kConcrete, 3}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    std::set<std::pair<std::size_t, int>> gone(c.missing.begin(), c.missing.end());
    // Missing samples are only pretended here, which lets all cases share one untouched set.
    auto picked = pick_footstep_sample(steps.sounds, c.surface, c.n, [&](const SampleHandle& s) {
      return !gone.contains(steps.where(s));
    });
    // ASSERT, because the comparison below reads the expected value and needs both sides to agree
    // that there is one.
    ASSERT_EQ(picked.has_value(), c.picked.has_value()) << c.name;
    if (picked) {
      EXPECT_EQ(steps.where(*picked), *c.picked) << c.name;
    }
  }
}

// The local player walked by hand over physics ground, footsteps listened to each frame.
struct Walk {
  explicit Walk(std::optional<SM> ground_surface = SM::Grass) {
    auto& app = audio.app;
    app.add_plugins(engine::physics::PhysicsPlugin{});
    app.insert_resource(engine::FixedTime::from_hz(60.0));
    ground = app.world().spawn(engine::physics::RigidBody::Static,
                               engine::physics::Collider::half_space(), engine::Transform{});
    if (ground_surface) app.world().insert(ground, *ground_surface);
    // The player has no RigidBody, so physics does not move it and each frame has to place it by
    // hand.
    player = app.world().spawn(
        quarvel::protocol::LocalPlayer{}, engine::Transform::from_xyz(0, 1.2575f, 0),
        engine::physics::Collider::capsule(0.35f, 0.9f), engine::physics::LinearVelocity{});
    app.insert_resource(steps.sounds);
    app.insert_resource(FootstepState{});
    app.add_systems(engine::Update, engine::system<play_footsteps>());
    // Runs in Last, after the footsteps of the same frame, and the Added filter reports each
    // sample player once. The function keeps a pointer to this object, which therefore must not be
    // copied or moved.
    app.add_systems(
        engine::Last,
        engine::system(
            [this](engine::World& world) {
              for (auto [player, volume] :
                   world.query<const engine::audio::SamplePlayer, const engine::audio::VolumeNode,
                               engine::Added<engine::audio::SamplePlayer>>()) {
                heard.push_back({seconds, steps.where(player.sample), volume.volume.linear_gain()});
              }
            },
            "listen"));
    frames(60, {0, 0, 0});  // the ground is in place; the player has stood a while
  }
  // `count` frames of 1/60 s at `velocity`, moving the player by it.
  void frames(int count, glm::vec3 velocity) {
    for (int i = 0; i < count; ++i) {
      // Velocity and position are changed together, so the speed and the distance covered always
      // agree. At 4 m/s a frame moves the player 0.067 m.
      audio.world().get_mut<engine::physics::LinearVelocity>(player)->value = velocity;
      audio.world().get_mut<engine::Transform>(player)->translation += velocity / 60.0f;
      // Rounded up from 16,666.7 us, so that a frame is never shorter than the fixed step of 60
      // Hz.
      audio.app.update_by(16'667us);
      // Advanced after the update, so a step heard in the first frame of a walk is recorded at its
      // start time, and one in the eighth frame 7 / 60 = 0.117 s later.
      seconds += 1.0 / 60.0;
    }
  }
  void lift(float height) {
    // Measured from the height at which the player was spawned, so lift(0) puts it back on the
    // ground.
    audio.world().get_mut<engine::Transform>(player)->translation.y = 1.2575f + height;
  }
  const FootstepState& state() { return audio.world().resource<FootstepState>(); }

  struct Step {
    double at;
    std::pair<std::size_t, int> sample;
    float volume;
  };
  test::GameAudioApp audio;
  // Declared after `audio`, which its initializer uses to create the samples.
  StepSounds steps{audio};
  Entity ground, player;
  double seconds = 0.0;
  std::vector<Step> heard;
};

// After a stand the first step comes at 0.5 m and not at 2 m: at 4 m/s that is reached in the
// eighth frame, at 0.117 s. At 20 m/s two metres take only 0.1 s, so the limit of 0.2 s decides.
// At 1 m/s they would take 2 s, and the 0.6 s interval steps in.
TEST(FootstepRule, AStepEveryTwoMetresNoOftenerThanAFifthOfASecondAndSlowWalksEverySixTenths) {
  struct Case {
    const char* name;
    float speed;
    bool airborne;
    std::size_t steps;  // in 2 s of walking after a long stand
    double first, interval;
  };
  const std::vector<Case> cases = {
      {"standing", 0.0f, false, 0, 0, 0},
      {"slower than 0.5 m/s", 0.45f, false, 0, 0, 0},
      {"1 m/s: every 0.6 s", 1.0f, false, 3, 0.5, 0.6},
      {"4 m/s: just past 0.5 m, then every 2 m", 4.0f, false, 4, 0.117, 0.5},
      {"20 m/s: every 0.2 s", 20.0f, false, 10, 0.017, 0.2},
      {"running through the air", 4.0f, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Walk walk;
    if (c.airborne) walk.lift(3.0f);
    const double start = walk.seconds;
    walk.frames(120, {c.speed, 0, 0});
    ASSERT_EQ(walk.heard.size(), c.steps) << c.name;
    if (c.steps == 0) {
      // At 0.45 m/s the player covers 0.9 m in these two seconds, so a zero here means that such
      // slow movement is not added up at all.
      EXPECT_EQ(walk.state().distance, 0.0f) << c.name;
      continue;
    }
    EXPECT_NEAR(walk.heard[0].at - start, c.first, 0.02) << c.name;
    for (std::size_t i = 1; i < walk.heard.size(); ++i) {
      EXPECT_NEAR(walk.heard[i].at - walk.heard[i - 1].at, c.interval, 0.02) << c.name;
    }
  }
}

TEST(FootstepRule, VolumesCycleAndStepsGoThroughTheList) {
  Walk walk;
  // 3.3 s give seven steps, at 0.117 s and every half second after that. Six are needed to see the
  // five volumes start over, and the four samples wrap before them.
  walk.frames(200, {4, 0, 0});
  ASSERT_GE(walk.heard.size(), 6u);
  const float volumes[] = {0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.15f};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(walk.heard[i].volume, volumes[i]) << i;
    EXPECT_EQ(walk.heard[i].sample, std::pair(kGrass, i % 4)) << i;
  }
}

// Leaving the ground clears what was gathered, and after landing the short first distance of 0.5 m
// applies again. The 2 m in the air would otherwise be enough for a step on touching down.
TEST(FootstepRule, AJumpDoesNotCountTheDistanceInTheAir) {
  Walk walk;
  walk.frames(10, {4, 0, 0});
  ASSERT_EQ(walk.heard.size(), 1u);
  walk.lift(1.0f);
  walk.frames(30, {4, 0, 0});  // 2 m through the air
  walk.lift(0.0f);
  walk.frames(1, {4, 0, 0});  // back on the ground: only the place is taken
  EXPECT_EQ(walk.state().distance, 0.0f);
  EXPECT_EQ(walk.heard.size(), 1u);
  walk.frames(7, {4, 0, 0});  // 0.47 m since landing
  EXPECT_EQ(walk.heard.size(), 1u);
  // Nine frames since landing make 0.6 m, which is past the 0.5 m.
  walk.frames(2, {4, 0, 0});
  EXPECT_EQ(walk.heard.size(), 2u);
}

TEST(FootstepSurfaces, TheGroundsMaterialConcreteWithoutOneAndOnlyADebugLineWithNothingLoaded) {
  struct Case {
    const char* name;
    std::optional<SM> ground;
    std::vector<std::size_t> dropped;
    std::optional<std::size_t> list;
  };
  const std::vector<Case> cases = {
      {"grass", SM::Grass, {}, kGrass},
      {"a body without a material", std::nullopt, {}, kConcrete},
      {"grass missing", SM::Grass, {kGrass}, kConcrete},
      {"grass and concrete missing", SM::Grass, {kGrass, kConcrete}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so the count of debug lines below belongs to that case alone.
    engine::log::Capture log;
    Walk walk(c.ground);
    for (std::size_t list : c.dropped) walk.steps.drop(list);
    walk.frames(60, {4, 0, 0});
    if (c.list) {
      ASSERT_FALSE(walk.heard.empty()) << c.name;
      EXPECT_EQ(walk.heard[0].sample.first, *c.list) << c.name;
    } else {
      EXPECT_TRUE(walk.heard.empty()) << c.name;
      EXPECT_GT(log.count("Footstep sounds noch nicht geladen für Grass"), 10u) << c.name;
      // A due step that finds no sample does not use up its distance, so it is tried again, which
      // is why one missing step leaves many log lines.
      EXPECT_GT(walk.state().distance, 3.0f) << "the step stays due: " << c.name;
    }
  }
}

TEST(FootstepRule, VolumeZeroStopsEverything) {
  Walk walk;
  // A copy, because `state()` returns a reference to the live resource and would compare it with
  // itself.
  const FootstepState before = walk.state();
  walk.audio.world().resource_mut<GameSettings>()->audio_volume = 0.0f;
  walk.frames(60, {4, 0, 0});
  EXPECT_TRUE(walk.heard.empty());
  EXPECT_EQ(walk.state().distance, before.distance);
  EXPECT_EQ(walk.state().last_position, before.last_position) << "the state stands still";
}

TEST(FootstepsInTheGame, TheLocalPlayerWalkingOnWoodIsHeard) {
  test::GameDriver game(R"(
0 welcome
0 piece name=Floor shape=plane surface=Wood
0 geometry
0 snapshot spawn=0,1.2575,0
0 joined
)");
  game.join();
  game.frames(10);
  // Silences in place of the step samples, which the test's cache does not hold.
  auto& samples = *game.world().resource_mut<engine::assets::Assets<engine::audio::AudioSample>>();
  FootstepSounds sounds;
  for (auto& list : sounds.lists) {
    for (int i = 0; i < 4; ++i) {
      list.push_back(
          samples.add(engine::audio::AudioSample{std::make_shared<engine::audio::SampleData>(
              engine::audio::SampleData{48000, 1, {0.0f}})}));
    }
  }
  const SampleHandle first_wood = sounds.lists[3][0];
  // Replaces the game's own step sounds after joining, so the walk below picks from these
  // silences.
  game.world().insert_resource(sounds);
  // Pressed once and never released, so the player keeps walking through all the frames below.
  game.world().resource_mut<engine::input::ButtonInput<engine::input::KeyCode>>()->press(
      engine::input::KeyCode::KeyW);
  std::vector<SampleHandle> heard;
  for (int i = 0; i < 60; ++i) {
    game.frame();
    // Read after every frame, because the Added filter reports only new players and a sample this
    // short is soon over.
    for (auto [player] : game.world()
                             .query<const engine::audio::SamplePlayer,
                                    engine::Added<engine::audio::SamplePlayer>>()) {
      heard.push_back(player.sample);
    }
  }
  // 1 s from a standstill at up to 10 m/s: about 8 m, a step every 2 m.
  EXPECT_GE(game.world().resource<FootstepState>().step_count, 3u);
  ASSERT_FALSE(heard.empty());
  // The very first step takes place 0 of the list for Wood, so both the surface under the player
  // and the starting number are checked.
  EXPECT_EQ(heard[0], first_wood);
}

}  // namespace
}  // namespace client::audio
