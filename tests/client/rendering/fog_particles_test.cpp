#include "src/bin/client/rendering/fog_particles.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/transform/transform.hpp"
#include "src/bin/client/rendering/fog_machine_fog.hpp"
#include "tests/client/rendering/fog_test_particle.hpp"
#include "tests/support/harness/harness.hpp"

namespace client::rendering::fog_machine {
namespace {

using namespace std::chrono_literals;

TEST(FogRandomSource, IsThePcgHashScaledToTheUnitInterval) {
  struct Case {
    std::uint32_t x, hash;
    float unit;
  };
  // Reference values worked out independently of this code.
  for (Case c :
       {Case{0, 129708002u, 0.030199997f}, Case{1, 2831084092u, 0.65916312f},
        Case{12345, 4099845390u, 0.95456964f}, Case{0xFFFFFFFFu, 3861530882u, 0.89908272f}}) {
    EXPECT_EQ(pcg_hash(c.x), c.hash) << c.x;
    EXPECT_FLOAT_EQ(random_unit(c.x), c.unit) << c.x;
  }
  EXPECT_EQ(saturating_u32(-1.0f), 0u);
  EXPECT_EQ(saturating_u32(std::nanf("")), 0u);
  EXPECT_EQ(saturating_u32(3.99f), 3u);
  EXPECT_EQ(saturating_u32(5e9f), 4294967295u);
  EXPECT_EQ(saturating_u32(std::numeric_limits<float>::infinity()), 4294967295u);
}

// One machine and its fog system, stepped by the simulation alone.
class FogSimulation : public ::testing::Test {
 protected:
  void SetUp() override {
    app.add_systems(engine::Update, engine::systems<update_fog_particles>());
    machine = app.world().spawn(FogMachineFog{}, engine::Transform::from_xyz(0.0f, 0.0f, 0.0f));
    fog = app.world().spawn(GroundFogVolume{machine}, FogParticleSystem::with_capacity());
  }
  FogParticleSystem& fog_system() { return *app.world().get_mut<FogParticleSystem>(fog); }
  std::vector<FogParticle>& particles() { return fog_system().particles; }
  FogParticle& add(glm::vec3 position, glm::vec3 velocity, bool on_surface = false,
                   std::uint32_t id = 0) {
    particles().push_back(test_particle(position, velocity, on_surface, id));
    return particles().back();
  }

  test::HeadlessApp app;
  engine::Entity machine, fog;
};

TEST_F(FogSimulation, EmitsEightyASecondWithDrawsHashedFromTheClock) {
  app.update_by(50ms);  // t_ms = 50: four particles, drawing from seeds 50 + i + k
  ASSERT_EQ(particles().size(), 4u);
  // Lifetime 45 + r5 × 15 and size 0.08 + r6 × 0.07 (grown for one frame), reference values.
  const float lifetimes[] = {57.964272f, 51.350174f, 53.133045f, 49.238583f};
  for (std::uint32_t i = 0; i < 4; ++i) {
    const FogParticle& p = particles()[i];
    SCOPED_TRACE(i);
    EXPECT_NEAR(p.lifetime, lifetimes[i], 1e-4f);
    EXPECT_EQ(p.id, 1u + i);  // frame_count of the emitting frame + index
    EXPECT_FLOAT_EQ(p.age, 0.05f);
    EXPECT_FALSE(p.on_surface);
    // Up from the nozzle disc (0.2 m up, 0.1 m wide), tilted by at most 0.25 along x and z.
    EXPECT_GT(p.velocity.y, 0.0f);
    EXPECT_LE(std::hypot(p.velocity.x, p.velocity.z), 0.4f * p.velocity.y);
    EXPECT_GT(p.position.y, 0.2f);
  }
  EXPECT_FLOAT_EQ(fog_system().spawn_accumulator, 80.0f * 0.05f - 4.0f);
  app.update_by(10ms);  // 0.8 owed: nothing yet
  EXPECT_EQ(particles().size(), 4u);
  app.update_by(10ms);
  EXPECT_EQ(particles().size(), 5u);
}

TEST_F(FogSimulation, ARotatedMachineEmitsAlongItsOwnUpAxis) {
  // On its side: its up axis is world −x.
  app.world().get_mut<engine::Transform>(machine)->rotation =
      glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f));
  app.update_by(50ms);
  ASSERT_EQ(particles().size(), 4u);
  for (const FogParticle& p : particles()) {
    EXPECT_LT(p.velocity.x, 0.0f);
    EXPECT_LE(std::hypot(p.velocity.y, p.velocity.z), 0.4f * -p.velocity.x);
    EXPECT_LT(p.position.x, -0.2f);
  }
}

TEST_F(FogSimulation, AFrameOfNoTimeOnlyCountsAndQuartersSurfaceSpeed) {
  add({1, 1, 1}, {0, 1, 0});
  add({2, 0.02f, 2}, {0.4f, 0, 0}, true);
  const std::uint32_t frames = fog_system().frame_count;
  app.update_by(0ms);
  ASSERT_EQ(particles().size(), 2u);
  EXPECT_EQ(fog_system().frame_count, frames + 1);
  EXPECT_EQ(particles()[0].position, glm::vec3(1, 1, 1));
  EXPECT_EQ(particles()[0].velocity, glm::vec3(0, 1, 0));
  EXPECT_EQ(particles()[0].age, 0.0f);
  EXPECT_FLOAT_EQ(particles()[1].velocity.x, 0.1f);
}

TEST_F(FogSimulation, AtTheCapNothingIsEmittedAndOnlyTheFractionIsKept) {
  for (std::size_t i = 0; i < kMaxFogParticles; ++i) add({0, 5, 0}, {0, 0, 0});
  fog_system().spawn_accumulator = 0.5f;
  app.update_by(50ms);  // 4.5 owed
  EXPECT_EQ(particles().size(), kMaxFogParticles);
  EXPECT_NEAR(fog_system().spawn_accumulator, 0.5f, 1e-6f);
  EXPECT_EQ(particles().capacity(), kMaxFogParticles);  // never reallocated
}

TEST_F(FogSimulation, FogOfAGoneMachineStaysFrozen) {
  add({1, 1, 1}, {0, 1, 0});
  app.world().despawn(machine);
  const std::uint32_t frames = fog_system().frame_count;
  app.update_frames(3);
  ASSERT_EQ(particles().size(), 1u);
  EXPECT_EQ(particles()[0].position, glm::vec3(1, 1, 1));
  EXPECT_EQ(particles()[0].age, 0.0f);
  EXPECT_EQ(fog_system().frame_count, frames + 3);
}

TEST_F(FogSimulation, ParticlesExpireAndTheRestKeepTheirOrder) {
  for (float lifetime : {0.01f, 10.0f, 0.02f, 20.0f}) add({0, 5, 0}, {0, 0, 0}).lifetime = lifetime;
  fog_system().spawn_accumulator = -3.0f;  // keep this frame free of new particles
  app.update_by(30ms);
  ASSERT_EQ(particles().size(), 2u);
  EXPECT_EQ(particles()[0].lifetime, 10.0f);
  EXPECT_EQ(particles()[1].lifetime, 20.0f);
}

TEST_F(FogSimulation, TheGroundStopsFallingParticlesAtTwoCentimetres) {
  add({3, 0.03f, 3}, {0, -5, 0});
  app.update_by(20ms);
  const FogParticle& p = particles()[0];
  EXPECT_FLOAT_EQ(p.position.y, 0.02f);
  EXPECT_GE(p.velocity.y, 0.0f);
  EXPECT_TRUE(p.on_surface);
  EXPECT_EQ(p.surface_normal, glm::vec3(0, 1, 0));
}

TEST_F(FogSimulation, SinkingParticlesSwirlBySenseOfTheirIdsParity) {
  // Above the machine (within 0.1 m of its axis) only the turn and a small jitter act.
  add({0, 3, 0}, {1, -1, 0}, false, 2);
  add({0, 3, 0}, {1, -1, 0}, false, 3);
  fog_system().spawn_accumulator = -1.0f;
  app.update_by(16ms);
  // Turned by ±3 × dt radians: z speed ±0.047 m/s, far beyond the jitter of 0.005.
  EXPECT_GT(particles()[0].velocity.z, 0.03f);
  EXPECT_LT(particles()[1].velocity.z, -0.03f);
}

TEST_F(FogSimulation, SurfaceParticlesSlideAlongAndLeaveWhenPushedAway) {
  add({3, 0.5f, 3}, {0.4f, -1, 0}, true);
  add({-3, 0.5f, -3}, {0, 2, 0}, true);
  fog_system().spawn_accumulator = -1.0f;
  app.update_by(50ms);
  const FogParticle& sliding = particles()[0];
  EXPECT_TRUE(sliding.on_surface);
  EXPECT_NEAR(sliding.velocity.y, 0.0f, 0.002f);  // the push into the surface is gone
  EXPECT_NEAR(sliding.velocity.x, 0.4f * std::exp(-0.04f) * 0.25f, 0.002f);
  const FogParticle& leaving = particles()[1];
  EXPECT_FALSE(leaving.on_surface);  // 0.5 m/s away from it, 2.5 cm in the frame
  EXPECT_NEAR(leaving.velocity.y, 2.0f * std::exp(-0.04f) * 0.25f, 0.002f);
}

}  // namespace
}  // namespace client::rendering::fog_machine
