#include "engine/render/particle_simulation.hpp"

#include <cmath>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/particle_plugin.hpp"
#include "tests/support/harness/harness.hpp"

namespace {

using namespace engine::render;

// One particle leaving the origin along +X at 10 m/s, living 5 s.
ParticleEffect single(glm::vec3 acceleration, float drag) {
  ParticleEffect effect;
  effect.spawner = ParticleSpawner::once(1);
  effect.velocity = ParticleVelocity::along({1.0f, 0.0f, 0.0f});
  effect.speed = {10.0f, 10.0f};
  effect.lifetime = {5.0f, 5.0f};
  effect.acceleration = acceleration;
  effect.linear_drag = drag;
  return effect;
}

std::size_t step(ParticleState& state, const ParticleEffect& effect, int steps, float dt,
                 const glm::mat4& place = glm::mat4(1.0f), std::uint32_t room = 1'000'000) {
  std::size_t born = 0;
  for (int i = 0; i < steps; ++i) born += step_particles(state, effect, place, dt, room);
  return born;
}

// Half a second in 30 frames against x(t) = a/D t + (v0 - a/D)(1 - e^-Dt)/D and, without drag,
// x(t) = v0 t + a t²/2.
TEST(ParticleSimulation, AccelerationAndDragFollowTheClosedForm) {
  struct Case {
    const char* name;
    glm::vec3 acceleration;
    float drag;
    glm::vec3 position;
    glm::vec3 velocity;
  };
  const Case cases[] = {
      {"drag 2, falling 15",
       {0.0f, -15.0f, 0.0f},
       2.0f,
       {3.16060f, -1.37955f, 0.0f},
       {3.67879f, -4.74091f, 0.0f}},
      {"no drag, falling 10",
       {0.0f, -10.0f, 0.0f},
       0.0f,
       {5.0f, -1.25f, 0.0f},
       {10.0f, -5.0f, 0.0f}},
      {"drag 3, no force",
       {0.0f, 0.0f, 0.0f},
       3.0f,
       {2.58957f, 0.0f, 0.0f},
       {2.23130f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleEffect effect = single(c.acceleration, c.drag);
    ParticleState state;
    step(state, effect, 1, 1.0f / 60.0f);  // born at the origin, age 0
    step(state, effect, 30, 1.0f / 60.0f);
    ASSERT_EQ(state.particles.size(), 1u);
    const Particle& p = state.particles.front();
    EXPECT_NEAR(p.age, 0.5f, 1e-5f);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(p.position[axis], c.position[axis], 2e-4f);
      EXPECT_NEAR(p.velocity[axis], c.velocity[axis], 2e-4f);
    }
  }
}

TEST(ParticleSimulation, BurstsRatesCapacityAndBudgetSetTheBirths) {
  struct Case {
    const char* name;
    ParticleSpawner spawner;
    std::uint32_t capacity;
    std::uint32_t room;
    int steps;  // of 1/8 s after the first
    std::size_t live;
  };
  const Case cases[] = {
      {"one burst of 50", ParticleSpawner::once(50), 512, 1'000'000, 3, 50},
      {"burst beyond capacity", ParticleSpawner::once(2000), 1024, 1'000'000, 0, 1024},
      {"burst beyond the budget", ParticleSpawner::once(100), 1024, 30, 0, 30},
      {"a burst every quarter second", {5, 0.25f, 0.0f, 0.0f}, 512, 1'000'000, 4, 15},
      {"80 a second for half a second", ParticleSpawner::per_second(80.0f, 0.5f), 512, 1'000'000, 8,
       40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleEffect effect;
    effect.capacity = c.capacity;
    effect.spawner = c.spawner;
    effect.lifetime = {100.0f, 100.0f};
    ParticleState state;
    std::size_t born = step(state, effect, 1, 0.125f, glm::mat4(1.0f), c.room);
    born += step(state, effect, c.steps, 0.125f, glm::mat4(1.0f), c.room);
    EXPECT_EQ(state.particles.size(), c.live);
    EXPECT_EQ(born, c.live);
  }
}

TEST(ParticleSimulation, ParticlesDieWhenTheirAgeReachesTheirLifetime) {
  ParticleEffect effect;
  effect.spawner = ParticleSpawner::once(10);
  effect.lifetime = {0.5f, 0.5f};
  ParticleState state;
  step(state, effect, 1, 0.125f);
  step(state, effect, 3, 0.125f);
  EXPECT_EQ(state.particles.size(), 10u);  // age 0.375
  step(state, effect, 1, 0.125f);
  EXPECT_TRUE(state.particles.empty());  // age 0.5
}

// Births fill the ball (not its surface) and move away from the velocity centre; the entity's
// scale scales where they start, how fast they go and how large they are.
TEST(ParticleSimulation, SphereBirthsMoveAwayFromTheCentreScaledByTheEntity) {
  struct Case {
    const char* name;
    glm::vec3 center;
    float scale;
  };
  const Case cases[] = {{"explosion", {0.0f, 0.0f, 0.0f}, 1.0f},
                        {"smoke, centre above", {0.0f, 2.0f, 0.0f}, 1.0f},
                        {"explosion at scale 2", {0.0f, 0.0f, 0.0f}, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleEffect effect;
    effect.spawner = ParticleSpawner::once(400);
    effect.spawn_radius = 0.3f;
    effect.velocity = ParticleVelocity::from_center(c.center);
    effect.speed = {10.0f, 25.0f};
    effect.lifetime = {1.0f, 1.0f};
    glm::vec3 origin{4.0f, 1.0f, -2.0f};
    glm::mat4 place = glm::scale(glm::translate(glm::mat4(1.0f), origin), glm::vec3(c.scale));
    ParticleState state;
    state.random = 7;
    step(state, effect, 1, 0.0f, place);
    ASSERT_EQ(state.particles.size(), 400u);
    float mean_radius = 0.0f;
    for (const Particle& p : state.particles) {
      glm::vec3 local = (p.position - origin) / c.scale;
      float radius = glm::length(local);
      mean_radius += radius / 400.0f;
      EXPECT_LE(radius, 0.3f + 1e-5f);
      float speed = glm::length(p.velocity) / c.scale;
      EXPECT_GE(speed, 10.0f - 1e-3f);
      EXPECT_LE(speed, 25.0f + 1e-3f);
      EXPECT_GT(glm::dot(glm::normalize(p.velocity), glm::normalize(local - c.center)), 0.9999f);
      EXPECT_FLOAT_EQ(p.size_scale, c.scale);
    }
    // Uniform in a ball of radius R the mean distance from the centre is 3R/4.
    EXPECT_NEAR(mean_radius, 0.225f, 0.01f);
  }
}

// 80 a second, each living one second: switched off after half a second, the forty alive live
// out their second and no more are born; switched on again, births resume at the rate with no
// backlog for the time off.
TEST(ParticleSimulation, ASwitchedOffSpawnerBearsNoneAndLetsTheLiveOnesFinish) {
  ParticleEffect effect;
  effect.spawner = ParticleSpawner::per_second(80.0f);
  effect.lifetime = {1.0f, 1.0f};
  ParticleState state;
  const EmitterControls off{false, nullptr};
  const glm::mat4 here(1.0f);
  std::size_t born = step(state, effect, 5, 0.125f);  // start, then 0.5 s
  EXPECT_EQ(born, 40u);
  for (int i = 0; i < 3; ++i) born += step_particles(state, effect, here, 0.125f, 1000, off);
  EXPECT_EQ(state.particles.size(), 40u);  // the oldest are 0.875 s old
  for (int i = 0; i < 5; ++i) born += step_particles(state, effect, here, 0.125f, 1000, off);
  EXPECT_TRUE(state.particles.empty());
  EXPECT_EQ(born, 40u);
  EXPECT_EQ(step(state, effect, 2, 0.125f), 20u);
}

// A stream takes room for 256 at its first births, then doubles it up to its capacity: 60 a
// second living 1.5 s never moves its particles; 160 a second living 6 s moves them twice, to
// 512 and to the capacity of 1000.
TEST(ParticleSimulation, AStreamTakesRoomForItsSteadyPopulationAtOnce) {
  struct Case {
    float rate;
    float longest;
    std::vector<std::size_t> rooms;
  };
  const Case cases[] = {{60.0f, 1.5f, {256}}, {160.0f, 6.0f, {256, 512, 1000}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    ParticleEffect effect;
    effect.capacity = 1000;
    effect.spawner = ParticleSpawner::per_second(c.rate);
    effect.lifetime = {c.longest, c.longest};
    ParticleState state;
    std::vector<std::size_t> rooms;
    for (int i = 0; i < 8 * 60; ++i) {
      step(state, effect, 1, 1.0f / 60.0f);
      if (rooms.empty() || rooms.back() != state.particles.capacity())
        if (state.particles.capacity() > 0) rooms.push_back(state.particles.capacity());
    }
    EXPECT_EQ(rooms, c.rooms);
  }
}

// A velocity along a property: the instance's own vector, with its length, times the drawn
// speed, turned by the entity; the declared default where the instance sets none.
TEST(ParticleSimulation, PropertyVelocityLaunchesAlongTheInstancesOwnVector) {
  ParticleEffect effect;
  effect.spawner = ParticleSpawner::once(1);
  effect.velocity = ParticleVelocity::along_property("velocity_dir");
  effect.properties = {{"velocity_dir", {0.0f, 0.0f, -1.0f}}};
  effect.speed = {2.0f, 2.0f};
  effect.lifetime = {5.0f, 5.0f};
  const EffectProperties own = EffectProperties::with("velocity_dir", {3.0f, 0.0f, 0.0f});
  const glm::mat4 quarter_turn =
      glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::vec3(0.0f, 1.0f, 0.0f));
  struct Case {
    const char* name;
    const EffectProperties* properties;
    glm::mat4 place;
    glm::vec3 velocity;
  };
  const Case cases[] = {{"default", nullptr, glm::mat4(1.0f), {0.0f, 0.0f, -2.0f}},
                        {"own vector", &own, glm::mat4(1.0f), {6.0f, 0.0f, 0.0f}},
                        {"own vector, entity turned", &own, quarter_turn, {0.0f, 0.0f, -6.0f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleState state;
    step_particles(state, effect, c.place, 0.0f, 10, {true, c.properties});
    ASSERT_EQ(state.particles.size(), 1u);
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_NEAR(state.particles[0].velocity[axis], c.velocity[axis], 1e-5f);
  }
}

TEST(ParticleSimulation, ColourAndSizeCurvesInterpolateBetweenKeys) {
  Gradient<glm::vec4> color{{{0.0f, glm::vec4(1.0f, 0.9f, 0.3f, 1.0f)},
                             {0.3f, glm::vec4(1.0f, 0.5f, 0.1f, 1.0f)},
                             {0.7f, glm::vec4(0.8f, 0.2f, 0.05f, 0.8f)},
                             {1.0f, glm::vec4(0.3f, 0.1f, 0.0f, 0.0f)}}};
  Gradient<float> size{{{0.0f, 0.5f}, {0.2f, 1.2f}, {1.0f, 0.1f}}};
  glm::vec4 middle = color.sample(0.5f);
  EXPECT_NEAR(middle.g, 0.35f, 1e-6f);
  EXPECT_NEAR(middle.a, 0.9f, 1e-6f);
  EXPECT_EQ(color.sample(1.5f), glm::vec4(0.3f, 0.1f, 0.0f, 0.0f));
  EXPECT_NEAR(size.sample(0.1f), 0.85f, 1e-6f);
  EXPECT_NEAR(size.sample(0.6f), 0.65f, 1e-6f);
}

// Thirty instances of a 1024-particle burst: the budget of 20,000 holds across them all, and an
// instance starts where its entity is.
TEST(ParticlePlugin, InstancesStartWhereTheirEntityIsWithinTheBudget) {
  test::HeadlessApp app = test::headless_app();
  app.add_plugins(ParticlePlugin{});
  ParticleEffect burst;
  burst.spawner = ParticleSpawner::once(1024);
  burst.lifetime = {10.0f, 10.0f};
  auto& world = app.world();
  ParticleEffectHandle handle = world.resource_mut<Assets<ParticleEffect>>()->add(burst);
  engine::Entity first =
      world.spawn(ParticleEffectInstance{handle}, engine::Transform::from_xyz(3.0f, 4.0f, 5.0f));
  for (int i = 1; i < 30; ++i) world.spawn(ParticleEffectInstance{handle}, engine::Transform{});
  app.update_frames(2);
  std::size_t live = 0;
  for (auto [state] : app.world().query<const ParticleState>()) live += state.particles.size();
  EXPECT_EQ(live, 20'000u);
  const ParticleState* state = app.world().get<ParticleState>(first);
  ASSERT_NE(state, nullptr);
  ASSERT_EQ(state->particles.size(), 1024u);
  EXPECT_EQ(state->particles.front().position, glm::vec3(3.0f, 4.0f, 5.0f));
}

// Through the plugin: an entity's `EffectProperties` steer its births from the frame they are
// set, and clearing `spawning` stops them while the live particles stay.
TEST(ParticlePlugin, AnEntitySteersAndSwitchesItsOwnSpawner) {
  test::HeadlessApp app = test::headless_app();
  app.add_plugins(ParticlePlugin{});
  ParticleEffect stream;
  stream.spawner = ParticleSpawner::per_second(60.0f);
  stream.velocity = ParticleVelocity::along_property("velocity_dir");
  stream.speed = {1.0f, 1.0f};
  stream.lifetime = {10.0f, 10.0f};
  auto& world = app.world();
  ParticleEffectHandle handle = world.resource_mut<Assets<ParticleEffect>>()->add(stream);
  engine::Entity emitter = world.spawn(ParticleEffectInstance{handle}, engine::Transform{},
                                       EffectProperties::with("velocity_dir", {0.0f, 5.5f, 0.0f}));
  app.update_frames(11);
  const auto& particles = [&]() -> const std::vector<Particle>& {
    return app.world().get<ParticleState>(emitter)->particles;
  };
  ASSERT_EQ(particles().size(), 10u);
  EXPECT_NEAR(particles().back().velocity.y, 5.5f, 1e-4f);
  app.world().get_mut<EffectProperties>(emitter)->set("velocity_dir", {-2.0f, 0.0f, 0.0f});
  app.update_frames(1);
  EXPECT_NEAR(particles().back().velocity.x, -2.0f, 1e-4f);
  app.world().get_mut<ParticleEffectInstance>(emitter)->spawning = false;
  app.update_frames(30);
  EXPECT_EQ(particles().size(), 11u);
}

}  // namespace
