#include "src/bin/client/rendering/fog_machine.hpp"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/app/task_pool.hpp"
#include "engine/ecs/name.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_plugin.hpp"
#include "engine/render/render_assets_plugin.hpp"
#include "engine/render/volumetric_fog.hpp"
#include "engine/transform/transform.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "src/bin/client/rendering/fog_debug.hpp"
#include "src/bin/client/rendering/fog_machine_fog.hpp"
#include "src/bin/client/rendering/fog_particles.hpp"
#include "src/bin/client/rendering/fog_volume.hpp"
#include "src/bin/client/systems/debug_state.hpp"
#include "tests/support/harness/harness.hpp"

namespace client::rendering::fog_machine {
namespace {

using namespace std::chrono_literals;
namespace protocol = quarvel::protocol;

// The fog plugin with physics over flat ground; machines are spawned as the server's world
// objects are.
class FogMachineApp : public ::testing::Test {
 protected:
  void SetUp() override {
    app.add_plugins(engine::render::RenderAssetsPlugin{}, engine::physics::PhysicsPlugin{},
                    FogMachinePlugin{});
    app.world().init_resource<systems::DebugState>();
    app.world().spawn(engine::physics::RigidBody::Static, engine::physics::Collider::half_space(),
                      engine::Transform{});
    app.update_by(16'667us);
  }
  engine::Entity spawn_machine(glm::vec3 at) {
    protocol::WorldObjectState object;
    object.id = protocol::WorldObjectId{next_id++};
    object.object_type.value = protocol::WorldObjectType::FogMachine{};
    object.position = {at.x, at.y, at.z};
    object.rotation = {0, 0, 0, 1};
    std::optional<engine::render::StandardMaterialHandle> box;
    auto meshes = app.world().resource_mut<engine::render::Assets<engine::render::Mesh>>();
    auto materials =
        app.world().resource_mut<engine::render::Assets<engine::render::StandardMaterial>>();
    net::spawn_world_object(app.world().commands(), state, {*meshes, *materials, box, nullptr},
                            object);
    app.world().flush();
    return state.world_objects.at(object.id);
  }
  std::vector<engine::Entity> fogs() { return app.entities_with<GroundFogVolume>(); }
  const FogParticleSystem& particles_of(engine::Entity fog) {
    return *app.world().get<FogParticleSystem>(fog);
  }

  test::HeadlessApp app;
  ClientState state;
  std::uint32_t next_id = 1;
};

TEST_F(FogMachineApp, EachMachineGetsOneFogEntityThatFadesInAndFollowsTheCloud) {
  engine::log::Capture log;
  const engine::Entity machine = spawn_machine({2, 0.2f, -3});
  app.update_by(16'667us);
  ASSERT_EQ(fogs().size(), 1u);
  const engine::Entity fog = fogs()[0];
  EXPECT_TRUE(log.contains(
      fmt::format("Spawned ground fog volume with CPU particles for fog machine {}", machine)));
  EXPECT_EQ(app.world().get<engine::Name>(fog)->value, "GroundFogVolume");
  const auto* volume = app.world().get<engine::render::FogVolume>(fog);
  EXPECT_EQ(volume->density_factor, 0.0f);
  EXPECT_FLOAT_EQ(volume->absorption, 0.1f);
  EXPECT_FLOAT_EQ(volume->scattering, 0.2f);
  const auto* transform = app.world().get<engine::Transform>(fog);
  EXPECT_EQ(transform->translation, glm::vec3(2, 1, -3));
  EXPECT_EQ(transform->scale, glm::vec3(1, 0.5f, 1));
  EXPECT_EQ(app.world().get<GroundFogVolume>(fog)->machine, machine);

  // Ten seconds on: the noise texture is in, the box has closed in on the cloud, and the
  // density has been at least zero every frame.
  for (int frame = 0; frame < 600; ++frame) {
    app.update_by(16'667us);
    ASSERT_GE(app.world().get<engine::render::FogVolume>(fog)->density_factor, 0.0f) << frame;
  }
  volume = app.world().get<engine::render::FogVolume>(fog);
  EXPECT_TRUE(volume->density_texture.has_value());
  const auto box = fit_fog_box(particles_of(fog).particles);
  ASSERT_TRUE(box);
  transform = app.world().get<engine::Transform>(fog);
  // Within the smoothing's lag (time constant 0.5 s) of a cloud that changes slowly.
  EXPECT_LT(glm::length(transform->translation - box->centre), 0.1f * glm::length(box->size));
  EXPECT_LT(glm::length(transform->scale - box->size), 0.1f * glm::length(box->size));

  // A second machine gets its own fog; the first keeps its one.
  spawn_machine({-2, 0.2f, -3});
  app.update_frames(2);
  EXPECT_EQ(fogs().size(), 2u);
}

// 80 particles a second living 45 to 60 s, crowded cells thinned to their 8 oldest: with the
// clock set, the run is the same every time.
TEST_F(FogMachineApp, AMinuteOfFogSettlesAtTheCountItsEmissionExpiryAndCullingGive) {
  spawn_machine({0, 0.2f, 0});
  app.update_by(16'667us);
  const engine::Entity fog = fogs().at(0);
  std::size_t most = 0;
  for (int frame = 0; frame < 3600; ++frame) {
    app.update_by(16'667us);
    const FogParticleSystem& system = particles_of(fog);
    most = std::max(most, system.particles.size());
    // The simulation keeps every particle at 2 cm or higher; only this frame's separation of
    // close pairs may have pushed one lower, and the next step puts it back.
    for (std::size_t i = 0; i < system.particles.size(); ++i) {
      const float before_pairs = system.particles[i].position.y - system.displacement[i].y;
      ASSERT_GE(before_pairs, 0.0f) << "frame " << frame;
    }
  }
  EXPECT_EQ(particles_of(fog).particles.size(), 3201u);
  EXPECT_LE(most, kMaxFogParticles);
}

TEST_F(FogMachineApp, RemovingTheMachineTakesItsFogAndDebugSpheresInTheNextFrame) {
  const engine::Entity machine = spawn_machine({0, 0.2f, 0});
  app.update_frames(30);
  const engine::Entity fog = fogs().at(0);
  const std::size_t live = particles_of(fog).particles.size();
  ASSERT_GT(live, 0u);
  app.world().resource_mut<systems::DebugState>()->show_bounding_boxes = true;
  app.update_by(16'667us);
  EXPECT_EQ(app.entities_with<FogParticleDebugMesh>().size(), particles_of(fog).particles.size());
  app.world().resource_mut<systems::DebugState>()->show_bounding_boxes = false;
  app.update_by(16'667us);
  EXPECT_TRUE(app.entities_with<FogParticleDebugMesh>().empty());

  app.world().resource_mut<systems::DebugState>()->show_bounding_boxes = true;
  app.update_by(16'667us);
  app.world().despawn(machine);
  app.update_by(16'667us);
  EXPECT_TRUE(fogs().empty());
  EXPECT_FALSE(app.world().is_alive(fog));
  EXPECT_TRUE(app.entities_with<FogParticleDebugMesh>().empty());
}

TEST_F(FogMachineApp, NoParticleStaysCaughtInTheMachineItLeft) {
  spawn_machine({0, 0.2f, 0});
  app.update_frames(120);
  const engine::Entity fog = fogs().at(0);
  // The machine's body: a cylinder 0.25 m wide from height 0 to 0.4.
  int inside = 0;
  for (const FogParticle& p : particles_of(fog).particles)
    inside += std::hypot(p.position.x, p.position.z) < 0.25f && p.position.y < 0.4f;
  EXPECT_EQ(inside, 0);
}

// The fog's passes simulate the machines on the compute pool, one task each: a run is the same,
// particle for particle, as a run in a world without the pool, where they go one after another.
TEST(FogOnTheComputePool, FourMachinesEndParticleForParticleAsSimulatedInTurn) {
  auto run = [](bool pooled) {
    test::HeadlessApp app;
    app.add_plugins(engine::render::RenderAssetsPlugin{}, engine::physics::PhysicsPlugin{},
                    FogMachinePlugin{});
    if (!pooled) app.world().remove_resource<engine::TaskPools>();
    auto& world = app.world();
    world.spawn(engine::physics::RigidBody::Static, engine::physics::Collider::half_space(),
                engine::Transform{});
    for (glm::vec3 at : {glm::vec3(-6, 0.2f, -6), glm::vec3(6, 0.2f, -6), glm::vec3(-6, 0.2f, 6),
                         glm::vec3(6, 0.2f, 6)}) {
      world.spawn(FogMachineFog{}, engine::Transform::from_translation(at),
                  engine::physics::RigidBody::Kinematic,
                  engine::physics::Collider::cylinder(0.25f, 0.2f));
    }
    // The player walks a circle through every cloud, shoving and stirring it.
    const engine::Entity player =
        world.spawn(protocol::LocalPlayer{}, engine::Transform::from_xyz(0, 1, 0),
                    engine::physics::LinearVelocity{});
    for (int frame = 0; frame < 900; ++frame) {
      const float angle = static_cast<float>(frame) / 60.0f * 0.5f;
      world.get_mut<engine::Transform>(player)->translation = {8.5f * std::cos(angle), 1.0f,
                                                               8.5f * std::sin(angle)};
      world.get_mut<engine::physics::LinearVelocity>(player)->value = {
          -4.25f * std::sin(angle), 0.0f, 4.25f * std::cos(angle)};
      app.update_by(16'667us);
    }
    std::vector<std::vector<FogParticle>> clouds;
    for (auto [system] : world.query<const FogParticleSystem>()) clouds.push_back(system.particles);
    return clouds;
  };
  auto same = [](const FogParticle& a, const FogParticle& b) {
    return a.position == b.position && a.velocity == b.velocity && a.age == b.age &&
           a.lifetime == b.lifetime && a.size == b.size && a.surface_normal == b.surface_normal &&
           a.id == b.id && a.on_surface == b.on_surface;
  };
  const auto at_once = run(true);
  const auto in_turn = run(false);
  ASSERT_EQ(at_once.size(), 4u);
  ASSERT_EQ(in_turn.size(), 4u);
  for (std::size_t machine = 0; machine < 4; ++machine) {
    ASSERT_GT(in_turn[machine].size(), 1000u);
    ASSERT_EQ(at_once[machine].size(), in_turn[machine].size()) << machine;
    EXPECT_TRUE(std::equal(at_once[machine].begin(), at_once[machine].end(),
                           in_turn[machine].begin(), same))
        << machine;
  }
}

}  // namespace
}  // namespace client::rendering::fog_machine
