/*
 * Steps an app holding a static box and counts the debug line vertices, first with the gizmo group
 * enabled, then disabled.
 */
#include <gtest/gtest.h>

#include "engine/physics/physics_debug_plugin.hpp"
#include "engine/render/gizmos.hpp"
#include "tests/engine/physics/physics_app.hpp"

namespace {

using engine::physics::PhysicsGizmos;

TEST(PhysicsDebug, OutlinesReachTheirGizmoGroupWhileItIsEnabled) {
  test::PhysicsApp app;
  app.add_plugins(engine::physics::PhysicsDebugPlugin{});
  app.body(engine::physics::RigidBody::Static, engine::physics::Collider::cuboid({1, 2, 3}),
           {10, 0, 0});
  app.step();
  auto vertices = [&] {
    return app.world().resource_mut<engine::render::Gizmos>()->group<PhysicsGizmos>().vertices();
  };
  // Two vertices per edge make 24.
  ASSERT_EQ(vertices().size(), 24u);  // a box's twelve edges
  // The half width is 1 around x = 10, so a vertex lies at 9 or 11.
  EXPECT_NEAR(std::abs(vertices()[0].position.x - 10), 1.0f, 1e-4f);

  app.world().resource_mut<engine::render::GizmoConfigStore>()->config<PhysicsGizmos>().enabled =
      false;
  // Another frame must run before the change shows in the vertices.
  app.step();
  EXPECT_TRUE(vertices().empty());
}

}  // namespace
