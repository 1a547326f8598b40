/*
 * Steps the physics plugins in a headless app and compares speeds and distances with values worked
 * out by hand. One test drops a ball to measure gravity. The other slides a box over a static half
 * space to see how the friction from SourceStaticPhysicsBundle combines with the box's own. Both
 * share the plugins and the 60 Hz step set up by GameApp.
 */
#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_plugin.hpp"
#include "src/physics/source_physics.hpp"
#include "src/physics/surface_material.hpp"
#include "tests/support/harness/harness.hpp"

namespace {

using engine::Transform;
using engine::physics::Collider;
using engine::physics::Friction;
using engine::physics::LinearVelocity;
using engine::physics::Restitution;
using engine::physics::RigidBody;

struct GameApp : test::HeadlessApp {
  GameApp() {
    add_plugins(engine::physics::PhysicsPlugin{}, quarvel::physics::SourcePhysicsPlugin{});
    insert_resource(engine::FixedTime::from_hz(60.0));
  }
  void step(int count) {
    // Passing exactly the timestep gives one fixed step per update, so step(60) is one simulated
    // second.
    for (int i = 0; i < count; ++i) update_by(world().resource<engine::FixedTime>().timestep);
  }
};

TEST(SourcePhysics, FreeFallGains15Point24PerSecond) {
  GameApp app;
  auto ball =
      app.world().spawn(RigidBody::Dynamic, Collider::sphere(0.5f), Transform::from_xyz(0, 500, 0));
  app.step(60);
  EXPECT_NEAR(app.world().get<LinearVelocity>(ball)->value.y, -15.24f, 1e-3f);
  app.step(60);
  EXPECT_NEAR(app.world().get<LinearVelocity>(ball)->value.y, -30.48f, 2e-3f);
}

// Static pieces have friction 0.8 whatever their surface; averaged with a box's 0.2 that is 0.5,
// so a box at 5 units/s stops after 25 / (2 * 0.5 * 15.24) = 1.6404, less the few per cent the
// step's integration takes off.
TEST(SourcePhysics, StaticPiecesAverageTheirFrictionWithWhatSlidesOnThem) {
  GameApp app;
  auto ground = app.world().commands().spawn(Collider::half_space(), Transform{},
                                             quarvel::physics::SurfaceMaterial::Water);
  quarvel::physics::SourceStaticPhysicsBundle{}.insert(ground);
  // The spawn and the bundle go through the command queue, so flush has to run before the
  // components are read.
  app.world().flush();
  EXPECT_EQ(*app.world().get<RigidBody>(ground.id()), RigidBody::Static);
  EXPECT_EQ(app.world().get<Friction>(ground.id())->static_coefficient, 0.8f);
  EXPECT_EQ(app.world().get<Restitution>(ground.id())->coefficient, 0.0f);

  auto box = app.world().spawn(RigidBody::Dynamic, Collider::cuboid(glm::vec3(0.5f)),
                               Transform::from_xyz(0, 0.5f, 0), Friction{0.2f, 0.2f});
  // Half a second lets the box settle on the ground before it gets its speed.
  app.step(30);
  app.world().get_mut<LinearVelocity>(box)->value = {5, 0, 0};
  // Slowing by 0.5 * 15.24 = 7.62 per second, the box stops after 5 / 7.62 = 0.66 s, about 40
  // steps, so 120 leave ample time.
  app.step(120);
  EXPECT_NEAR(app.world().get<Transform>(box)->translation.x, 1.6404f * 0.96f, 0.03f);
}

}  // namespace
