/*
 * Checks three ways fog particles are affected by contact: with physics colliders, with each other
 * and with a moving player. The collider and player tests put hand-made particles into a
 * FogParticleSystem component, advance the app by a set time and read the particles back. The pair
 * tests call separate_fog_particles directly and need no app. The fog simulation itself is not
 * registered in either fixture, so a changed particle points to the contact code.
 */
#include "src/bin/client/rendering/fog_collisions.hpp"

#include <gtest/gtest.h>

#include "engine/physics/collider.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_plugin.hpp"
#include "engine/transform/transform.hpp"
#include "src/bin/client/rendering/fog_particles.hpp"
#include "src/protocol/ids.hpp"
#include "tests/client/rendering/fog_test_particle.hpp"
#include "tests/support/harness/harness.hpp"

namespace client::rendering::fog_machine {
namespace {

using namespace std::chrono_literals;
using engine::physics::Collider;
using engine::physics::RigidBody;

// Ground at height 0 and a wall whose face is the plane x = 1; one fog system.
class FogWorldCollisions : public ::testing::Test {
 protected:
  void SetUp() override {
    app.add_plugins(engine::physics::PhysicsPlugin{});
    app.add_systems(engine::Update, engine::systems<update_fog_particle_collisions>());
    app.world().spawn(RigidBody::Static, Collider::half_space(), engine::Transform{});
    // The cuboid is given by half its extents: centred at x = 1.1 and reaching 0.1 to each side,
    // its near face lies at x = 1.
    app.world().spawn(RigidBody::Static, Collider::cuboid({0.1f, 2.0f, 2.0f}),
                      engine::Transform::from_xyz(1.1f, 1.0f, 0.0f));
    fog = app.world().spawn(FogParticleSystem::with_capacity());
    app.update_by(20ms);  // the bodies enter the physics world
  }
  FogParticleSystem& fog_system() { return *app.world().get_mut<FogParticleSystem>(fog); }
  // Replaces the whole list with this one particle and runs a single long step. The returned
  // reference points into the component's list, so use it before the list is replaced again.
  FogParticle& only(FogParticle p) {
    fog_system().particles = {p};
    app.update_by(200ms);
    return fog_system().particles[0];
  }

  test::HeadlessApp app;
  engine::Entity fog;
};

TEST_F(FogWorldCollisions, AParticleHittingTheFloorBouncesAtHalfSpeedAndRestsOnIt) {
  // At 2 m/s the 200 ms step covers 0.4 of the 0.5 m to the ground, yet the hit already counts, so
  // the check looks further than the step's own travel. The particle ends 0.02 above the surface,
  // with 2 down turned into 1 up.
  const FogParticle& p = only(test_particle({-2, 0.5f, 0}, {0, -2, 0}));
  EXPECT_NEAR(p.position.y, 0.02f, 1e-5f);
  EXPECT_NEAR(p.velocity.y, 1.0f, 1e-5f);
  EXPECT_TRUE(p.on_surface);
  EXPECT_EQ(p.surface_normal, glm::vec3(0, 1, 0));
}

TEST_F(FogWorldCollisions, AWallTurnsBackTheSpeedIntoItAndLeavesTheSurfaceStateAlone) {
  // A wall gives no support, so unlike the floor it must neither set nor clear on_surface. The
  // particle is tried in both states and stops 0.02 short of the face at x = 1.
  for (bool resting : {false, true}) {
    SCOPED_TRACE(resting);
    const FogParticle& p = only(test_particle({0.5f, 1, 0}, {2, 0, 0}, resting, 30));
    EXPECT_NEAR(p.position.x, 0.98f, 1e-5f);
    EXPECT_NEAR(p.velocity.x, -1.0f, 1e-5f);
    EXPECT_EQ(p.on_surface, resting);
  }
}

TEST_F(FogWorldCollisions, ARestingParticleIsCheckedForSupportEveryThirtiethFrame) {
  struct Case {
    const char* name;
    float height, speed;
    std::uint32_t id;
    float height_after;
    bool still_resting;
    glm::vec3 normal_after;
  };
  const glm::vec3 tilted(1, 0, 0), up(0, 1, 0);
  // With frame_count at 0, ids 30 and 60 are due for the support check and 31 is not. Ground
  // within 0.2 keeps a particle resting, but only the one at 0.05 is moved, to 0.02. The last case
  // is due by its id, yet 0.049 is too slow for it to be checked.
  const Case cases[] = {
      {"ground 0.15 below: normal only", 0.15f, 0.1f, 30, 0.15f, true, up},
      {"ground 0.05 below: pulled down", 0.05f, 0.1f, 60, 0.02f, true, up},
      {"nothing within 0.2 below: falls again", 0.25f, 0.1f, 30, 0.25f, false, tilted},
      {"not its frame", 0.25f, 0.1f, 31, 0.25f, true, tilted},
      {"too slow for any ray", 0.25f, 0.049f, 30, 0.25f, true, tilted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Which ids are due depends on this count, so each case starts again from 0.
    fog_system().frame_count = 0;
    FogParticle resting = test_particle({-3, c.height, 0}, {c.speed, 0, 0}, true, c.id);
    // Deliberately wrong for flat ground: a normal that turns to up proves that the ground was
    // found, and one left tilted that it was not.
    resting.surface_normal = tilted;
    const FogParticle& p = only(resting);
    EXPECT_NEAR(p.position.y, c.height_after, 1e-5f);
    EXPECT_EQ(p.on_surface, c.still_resting);
    EXPECT_EQ(p.surface_normal, c.normal_after);
  }
}

TEST_F(FogWorldCollisions, RaysAreSpreadOverTheListByACursor) {
  // High up and rising, so nothing is hit and only the cursor matters. It advances 200 a frame and
  // wraps at the list's length: 0, 200, then 400 - 300 = 100.
  fog_system().particles.assign(300, test_particle({-3, 10, 0}, {0, 1, 0}));
  app.update_by(16ms);
  EXPECT_EQ(fog_system().collision_cursor, 200u);
  app.update_by(16ms);
  EXPECT_EQ(fog_system().collision_cursor, 100u);
  fog_system().particles.clear();
  app.update_by(16ms);
  EXPECT_EQ(fog_system().collision_cursor, 100u);  // an empty system is skipped
}

TEST(FogParticlePairs, ACrowdedCellKeepsItsEightOldestAndSeparatesNothing) {
  FogParticleSystem system = FogParticleSystem::with_capacity();
  // Listed from oldest to youngest, so the ninth particle, aged 0.2, is the one to go. All nine
  // lie between x = 0.10 and 0.18 in one cell.
  const float ages[] = {5, 4, 3, 2, 1, 0.5f, 0.4f, 0.3f, 0.2f};
  for (int i = 0; i < 9; ++i) {
    system.particles.push_back(
        test_particle({0.01f * static_cast<float>(i) + 0.1f, 0.1f, 0.1f}, {}));
    system.particles.back().age = ages[i];
  }
  const std::vector<FogParticle> before = system.particles;
  // The dropped particle is marked dead but stays in the list, so the indexes below still match
  // the copy. The eight survivors are close together and still must not move.
  separate_fog_particles(system);
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(system.particles[i].alive()) << i;
    EXPECT_EQ(system.particles[i].position, before[i].position) << i;
  }
  EXPECT_FALSE(system.particles[8].alive());
}

TEST(FogParticlePairs, ClosePairsInOneCellArePushedApartEvenly) {
  FogParticleSystem system = FogParticleSystem::with_capacity();
  // Three pairs, kept out of each other's cells by their z. The second is only 0.02 apart but
  // straddles the cell border at x = 0.3; the third shares one point and so has no direction to be
  // pushed in.
  system.particles = {test_particle({0.05f, 0.1f, 0.1f}), test_particle({0.15f, 0.1f, 0.1f}),
                      test_particle({0.29f, 0.1f, 1.0f}), test_particle({0.31f, 0.1f, 1.0f}),
                      test_particle({0.5f, 0.1f, 2.0f}),  test_particle({0.5f, 0.1f, 2.0f})};
  separate_fog_particles(system);
  // 0.1 m apart in one cell: each moves 0.05 m away from the other.
  EXPECT_NEAR(system.particles[0].position.x, 0.0f, 1e-6f);
  EXPECT_NEAR(system.particles[1].position.x, 0.2f, 1e-6f);
  // A cell border keeps close neighbours apart; coincident particles are left alone.
  EXPECT_EQ(system.particles[2].position.x, 0.29f);
  EXPECT_EQ(system.particles[3].position.x, 0.31f);
  EXPECT_EQ(system.particles[4].position.x, 0.5f);
  EXPECT_EQ(system.particles[5].position.x, 0.5f);
  // Velocities are not touched.
  for (const FogParticle& p : system.particles) EXPECT_EQ(p.velocity, glm::vec3(0.0f));
}

TEST(FogParticlePairs, AtMostFiveHundredPairsAreResolvedAFrame) {
  FogParticleSystem system = FogParticleSystem::with_capacity();
  // 600 cells of one close pair each.
  for (int cell = 0; cell < 600; ++cell) {
    // Cells are 0.3 wide, so each pair sits 0.1 and 0.2 into its own: cell 2 spans 0.6 to 0.9 and
    // holds 0.7 and 0.8.
    const float x = static_cast<float>(cell) * 0.3f + 0.1f;
    system.particles.push_back(test_particle({x, 0.1f, 0.1f}));
    system.particles.push_back(test_particle({x + 0.1f, 0.1f, 0.1f}));
  }
  separate_fog_particles(system);
  int moved_pairs = 0;
  for (int cell = 0; cell < 600; ++cell) {
    // Repeats the arithmetic that placed the particle, so an untouched one compares exactly equal
    // and any push shows.
    if (system.particles[2 * cell].position.x != static_cast<float>(cell) * 0.3f + 0.1f)
      ++moved_pairs;
  }
  // The other 100 pairs are just as close, but are left as they are once the limit is reached.
  EXPECT_EQ(moved_pairs, 500);
}

// A player at height 1 and one fog system, with no physics plugin: the player's velocity is only a
// value for the system to read, and the player itself stays where it is.
class PlayerInFog : public ::testing::Test {
 protected:
  void SetUp() override {
    app.add_systems(engine::Update, engine::systems<player_fog_interaction>());
    player =
        app.world().spawn(quarvel::protocol::LocalPlayer{}, engine::Transform::from_xyz(0, 1, 0),
                          engine::physics::LinearVelocity{});
    fog = app.world().spawn(FogParticleSystem::with_capacity());
  }
  // The particle starts with zero velocity, so what comes back is the player's push alone.
  glm::vec3 pushed(glm::vec3 position, glm::vec3 player_velocity) {
    app.world().get_mut<engine::physics::LinearVelocity>(player)->value = player_velocity;
    app.world().get_mut<FogParticleSystem>(fog)->particles = {test_particle(position)};
    app.update_by(16ms);
    return app.world().get<FogParticleSystem>(fog)->particles[0].velocity;
  }

  test::HeadlessApp app;
  engine::Entity player, fog;
};

TEST_F(PlayerInFog, AMovingPlayerShovesNearbyParticlesAsideAndStirsLowOnesUp) {
  struct Case {
    const char* name;
    glm::vec3 position, player_velocity, expected;
  };
  // Heights 0.1 and 1.9 are both 0.9 from the player's and share the weight 0.25, but only the low
  // particle gets the upward part. On the player's own spot the weight is 1 and there is no
  // outward direction, so +x stands in: 0.5 * 2 = 1.0, with 0.3 * 2 = 0.6 along z. At a distance
  // of 0.7 the weight has fallen to zero.
  const Case cases[] = {
      // w = (1 − 0.35 / 0.7)(1 − 0.9 / 1.8) = 0.25: 0.5 w S out, 0.3 w V along, 0.1 w S up.
      {"low, beside", {0.35f, 0.1f, 0}, {2, 0, 0}, {0.25f + 0.15f, 0.05f, 0}},
      {"high, beside", {0, 1.9f, -0.35f}, {2, 0, 0}, {0.15f, 0, -0.25f}},
      {"right on it: along +x", {0, 1, 0}, {0, 0, 2}, {1.0f, 0, 0.6f}},
      {"out of reach", {0.7f, 1, 0}, {2, 0, 0}, {0, 0, 0}},
      {"too slow", {0.1f, 1, 0}, {0.099f, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const glm::vec3 v = pushed(c.position, c.player_velocity);
    EXPECT_NEAR(v.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(v.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(v.z, c.expected.z, 1e-5f);
  }
}

}  // namespace
}  // namespace client::rendering::fog_machine
