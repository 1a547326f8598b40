/*
 * Checks how rigid bodies in the physics simulation follow the entity world and write back to it.
 * The body tests build a PhysicsApp, spawn entities with a RigidBody and a Collider, and change
 * components between calls to step, which advances 1/60 s at a time. Results are then read from
 * the Transform and LinearVelocity components, from ray casts and body counts, or from captured
 * log lines. Component edits show up in the physics only after a further step, so each edit is
 * followed by one before the check.
 */
#include <gtest/gtest.h>

#include "engine/log/log.hpp"
#include "tests/engine/physics/physics_app.hpp"

namespace {

using engine::Entity;
using engine::Transform;
using engine::physics::AngularVelocity;
using engine::physics::CoefficientCombine;
using engine::physics::Collider;
using engine::physics::CollisionLayers;
using engine::physics::Friction;
using engine::physics::LinearVelocity;
using engine::physics::Restitution;
using engine::physics::RigidBody;

// A magnitude; the tests negate it to pull along -y.
constexpr float kGravity = 10.0f;

// The cases rank the rules Average, Min, Multiply, Max, from weakest to strongest. With 0.8 and
// 0.2, Multiply beats Min and gives 0.16, while Max beats Multiply and gives 0.8. The second check
// swaps the two bodies, as the result must not depend on their order.
TEST(CombineRules, TheLaterRuleOfTheTwoWins) {
  struct Case {
    CoefficientCombine a_rule, b_rule;
    float expected;
  };
  const Case cases[] = {
      {CoefficientCombine::Average, CoefficientCombine::Average, 0.5f},
      {CoefficientCombine::Average, CoefficientCombine::Min, 0.2f},
      {CoefficientCombine::Multiply, CoefficientCombine::Min, 0.16f},
      {CoefficientCombine::Multiply, CoefficientCombine::Max, 0.8f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(engine::physics::combine_coefficients(0.8f, c.a_rule, 0.2f, c.b_rule),
                    c.expected);
    EXPECT_FLOAT_EQ(engine::physics::combine_coefficients(0.2f, c.b_rule, 0.8f, c.a_rule),
                    c.expected);
  }
}

TEST(DynamicBodies, FallUnderGravityAndWriteTheirTransform) {
  test::PhysicsApp app({0, -kGravity, 0});
  auto ball = app.body(RigidBody::Dynamic, Collider::sphere(0.5f), {0, 100, 0});
  app.step(60);
  // Each step adds g dt to the speed, then moves by the new speed: 60 steps of 1/60 s.
  EXPECT_NEAR(app.world().get<LinearVelocity>(ball)->value.y, -kGravity, 1e-3f);
  const float dt = 1.0f / 60.0f;
  // The sum 1 + 2 + ... + 60 is 1830, so the ball falls 10 * 1830 / 3600 = 5.083 and ends near
  // 94.917. The continuous formula would give exactly 5, which is well outside the tolerance.
  EXPECT_NEAR(app.position(ball).y, 100.0f - kGravity * dt * dt * (60 * 61 / 2), 1e-3f);
  EXPECT_TRUE(app.world().has<AngularVelocity>(ball));
}

TEST(DynamicBodies, AVelocityOrPlacementSetByTheGameIsTaken) {
  test::PhysicsApp app({0, 0, 0});
  auto ball = app.body(RigidBody::Dynamic, Collider::sphere(0.5f), {0, 0, 0});
  app.step();
  app.world().get_mut<LinearVelocity>(ball)->value = {6, 0, 0};
  app.step(30);
  // 30 steps are half a second, so a speed of 6 covers 3.
  EXPECT_NEAR(app.position(ball).x, 3.0f, 1e-3f);
  // Only the place is set here. The ball keeps its speed of 6 and covers another 3, from -10 to
  // -7.
  app.world().get_mut<Transform>(ball)->translation = {-10, 5, 0};
  app.step(30);
  EXPECT_NEAR(app.position(ball).x, -7.0f, 1e-3f);
  EXPECT_NEAR(app.position(ball).y, 5.0f, 1e-3f);
}

// A box pushed along the ground stops after v0² / (2 μ g), μ combined from both bodies, less a
// few per cent: the step takes the braked speed for the whole step.
TEST(DynamicBodies, SlidingStopsWhereTheCombinedFrictionSays) {
  struct Case {
    Friction box;
    float combined;
  };
  // The ground has 0.8 with Average. The first box gives (0.8 + 0.2) / 2 = 0.5; the second box's
  // Min outranks Average and gives min(0.8, 0.4) = 0.4.
  const Case cases[] = {
      {{0.2f, 0.2f, CoefficientCombine::Average}, 0.5f},
      {{0.4f, 0.4f, CoefficientCombine::Min}, 0.4f},
  };
  for (const auto& c : cases) {
    test::PhysicsApp app({0, -kGravity, 0});
    auto ground = app.body(RigidBody::Static, Collider::half_space(), {0, 0, 0});
    app.world().insert(ground, Friction{0.8f, 0.8f, CoefficientCombine::Average});
    auto box = app.body(RigidBody::Dynamic, Collider::cuboid({0.5f, 0.5f, 0.5f}), {0, 0.5f, 0});
    app.world().insert(box, c.box);
    app.step(30);  // settle
    const float v0 = 5.0f;
    app.world().get_mut<LinearVelocity>(box)->value = {v0, 0, 0};
    // Three seconds are ample: braking from 5 at μg takes 1 s for 0.5 and 1.25 s for 0.4.
    app.step(180);
    EXPECT_NEAR(app.world().get<LinearVelocity>(box)->value.x, 0.0f, 1e-3f);
    // For 0.5 this is 25 / 10 = 2.5, so the box must stop within 0.05 of 2.4. For 0.4 it is 3.125,
    // with 3.0 as the middle of the allowed range.
    float expected = v0 * v0 / (2 * c.combined * kGravity);
    EXPECT_NEAR(app.position(box).x, expected * 0.96f, expected * 0.02f)
        << "combined " << c.combined;
  }
}

// A ball dropped from 5 rises again to e² of that, e combined from ball and ground.
TEST(DynamicBodies, BouncesAsHighAsTheCombinedRestitutionSays) {
  test::PhysicsApp app({0, -kGravity, 0});
  auto ground = app.body(RigidBody::Static, Collider::half_space(), {0, 0, 0});
  app.world().insert(ground, Restitution{0.0f, CoefficientCombine::Average});
  // The centre starts at 5.5 so that the lowest point of the ball is 5 above the ground.
  auto ball = app.body(RigidBody::Dynamic, Collider::sphere(0.5f), {0, 5.5f, 0});
  app.world().insert(ball, Restitution{1.0f, CoefficientCombine::Average});
  float peak = 0;
  bool bounced = false;
  for (int i = 0; i < 150; ++i) {
    app.step();
    float vy = app.world().get<LinearVelocity>(ball)->value.y;
    // Heights count only once the ball has moved upwards; otherwise the start of the fall would be
    // taken as the peak.
    if (vy > 0) bounced = true;
    if (bounced) peak = std::max(peak, app.position(ball).y - 0.5f);
  }
  // Average of 0 and 1 gives e = 0.5, so the ball rises to 0.25 of 5, which is 1.25. The fall
  // takes about 1 s and the rise 0.5 s, inside the 150 steps.
  EXPECT_NEAR(peak, 5.0f * 0.25f, 0.1f);
}

TEST(KinematicBodies, FollowTheirTransformAndPushDynamicBodies) {
  test::PhysicsApp app({0, 0, 0});
  auto pusher = app.body(RigidBody::Kinematic, Collider::cuboid({0.5f, 0.5f, 0.5f}), {0, 0, 0});
  auto ball = app.body(RigidBody::Dynamic, Collider::sphere(0.5f), {2, 0, 0});
  app.step();
  for (int i = 0; i < 60; ++i) {
    // 0.05 a step is a speed of 3. The faces touch once the pusher has come to x = 1, after 20
    // steps, and it pushes for the other 40.
    app.world().get_mut<Transform>(pusher)->translation.x += 0.05f;
    app.step();
  }
  EXPECT_NEAR(app.position(pusher).x, 3.0f, 1e-4f);
  // Half a box and a radius keep the centres at least 1 apart, so with the pusher at 3 the ball
  // belongs at 4 or beyond; 3.9 leaves room for slight overlap.
  EXPECT_GT(app.position(ball).x, 3.9f);
  EXPECT_GT(app.world().get<LinearVelocity>(ball)->value.x, 2.9f);
}

// Kinematic velocities are worked out only while dynamic bodies are there to feel them: a ball
// that comes after a pusher moved alone is pushed as it is when a far dynamic body was there all
// along, by the pusher's present speed while it goes on and not at all once it stopped.
TEST(KinematicBodies, ADynamicBodyThatComesLaterFeelsTheirPresentSpeed) {
  // The ball's speed 20 steps after it came touching the pusher's face.
  const auto pushed = [](bool moving, bool witness) {
    test::PhysicsApp app({0, 0, 0});
    // Without gravity this ball stays at y = 50, out of reach, and serves only as a dynamic body
    // that exists from the first step.
    if (witness) app.body(RigidBody::Dynamic, Collider::sphere(0.5f), {0, 50, 0});
    auto pusher = app.body(RigidBody::Kinematic, Collider::cuboid({0.5f, 0.5f, 0.5f}), {0, 0, 0});
    const auto push = [&] { app.world().get_mut<Transform>(pusher)->translation.x += 0.05f; };
    for (int i = 0; i < 30; ++i) {
      push();
      app.step();
    }
    auto ball =
        app.body(RigidBody::Dynamic, Collider::sphere(0.5f), {app.position(pusher).x + 1.0f, 0, 0});
    for (int i = 0; i < 20; ++i) {
      // When `moving` is false the pusher stops just as the ball appears, so a speed left over
      // from the 30 steps before would show up as a push.
      if (moving) push();
      app.step();
    }
    return app.world().get<LinearVelocity>(ball)->value.x;
  };
  EXPECT_GT(pushed(true, false), 2.9f);
  EXPECT_FLOAT_EQ(pushed(true, false), pushed(true, true));
  EXPECT_NEAR(pushed(false, false), 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(pushed(false, false), pushed(false, true));
}

TEST(Bodies, ChildrenArePlacedThroughTheirParents) {
  test::PhysicsApp app({0, -kGravity, 0});
  auto parent = app.world().spawn(Transform::from_xyz(10, 0, 0));
  auto child = app.body(RigidBody::Static, Collider::cuboid({1, 1, 1}), {0, 2, 0});
  // The child's own {0, 2, 0} now counts from the parent at x = 10, so the box is centred at world
  // (10, 2, 0) with its top at y = 3.
  app.world().set_parent(child, parent);
  auto dropped = app.body(RigidBody::Dynamic, Collider::sphere(0.5f), {0, 10, 0});
  app.world().set_parent(dropped, parent);
  app.step(120);
  // The ball has come to rest on the box, right in the path of this ray, so it has to be excluded
  // for the box to be hit.
  auto hit = app.physics().cast_ray({10, 10, 0}, {0, -1, 0}, 20, false,
                                    engine::physics::QueryFilter{}.exclude(dropped));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->entity, child);
  // The falling child stays in its parent's space, resting on the box's top at world y 3.
  EXPECT_NEAR(app.position(dropped).x, 0.0f, 1e-3f);
  EXPECT_NEAR(app.position(dropped).y, 3.5f, 0.02f);
}

// A unit box whose parent is scaled 2 and itself 1.5: three wide, for every kind of body, and
// rebuilt when its own scale changes.
TEST(Bodies, CollidersFollowTheGlobalScale) {
  for (RigidBody kind : {RigidBody::Static, RigidBody::Kinematic, RigidBody::Dynamic}) {
    test::PhysicsApp app({0, 0, 0});
    Transform grown = Transform::from_xyz(0, 0, 0);
    grown.scale = glm::vec3(2);
    auto parent = app.world().spawn(grown);
    auto box = app.body(kind, Collider::cuboid({0.5f, 0.5f, 0.5f}), {0, 0, 0});
    app.world().get_mut<Transform>(box)->scale = glm::vec3(1.5f);
    app.world().set_parent(box, parent);
    app.step();
    auto hit = app.physics().cast_ray({-10, 0, 0}, {1, 0, 0}, 20, false);
    ASSERT_TRUE(hit) << int(kind);
    // The half width is 0.5 * 2 * 1.5 = 1.5, so the ray from -10 meets the face at -1.5. With the
    // scale of 0.5 set below, the half width is 0.5 and the distance 9.5.
    EXPECT_NEAR(hit->distance, 8.5f, 1e-3f) << int(kind);
    app.world().get_mut<Transform>(box)->scale = glm::vec3(0.5f);
    app.step();
    EXPECT_NEAR(app.physics().cast_ray({-10, 0, 0}, {1, 0, 0}, 20, false)->distance, 9.5f, 1e-3f)
        << int(kind);
  }
}

TEST(Bodies, LeaveTheWorldWithTheirEntityOrComponents) {
  test::PhysicsApp app;
  auto a = app.body(RigidBody::Static, Collider::cuboid({1, 1, 1}), {0, 0, 0});
  auto b = app.body(RigidBody::Kinematic, Collider::cuboid({1, 1, 1}), {5, 0, 0});
  auto c = app.body(RigidBody::Static, Collider::cuboid({1, 1, 1}), {10, 0, 0});
  app.step();
  EXPECT_EQ(app.physics().body_count(), 3u);
  // Three ways to leave: the entity goes, the collider goes, or the RigidBody goes. Each must take
  // the body with it, as a body needs both components.
  app.world().despawn(a);
  app.world().remove<engine::physics::Collider>(b);
  app.world().remove<RigidBody>(c);
  app.step();
  EXPECT_EQ(app.physics().body_count(), 0u);
  EXPECT_FALSE(app.physics().cast_ray({-20, 0, 0}, {1, 0, 0}, 40, false));
  // Back again, with another shape.
  app.world().insert(b, Collider::sphere(0.5f));
  app.step();
  auto hit = app.physics().cast_ray({-20, 0, 0}, {1, 0, 0}, 40, false);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->entity, b);
  // b kept its RigidBody and its place at x = 5, so a collider alone brings it back. The sphere's
  // near side is at 4.5, which is 24.5 from -20.
  EXPECT_NEAR(hit->distance, 24.5f, 1e-3f);
}

TEST(Bodies, UnusableCollidersGetNoBodyAndOneWarning) {
  test::PhysicsApp app;
  engine::log::Capture log;
  app.body(RigidBody::Static, Collider::sphere(-1), {0, 0, 0});
  // A half space is accepted for the static grounds in other tests but refused for a dynamic body.
  app.body(RigidBody::Dynamic, Collider::half_space(), {0, 0, 0});
  app.step(3);
  EXPECT_EQ(app.physics().body_count(), 0u);
  // Three steps still give one warning for each of the two entities, not one per step.
  EXPECT_EQ(log.count("gets no physics body"), 2u);
  EXPECT_EQ(log.count("radius -1 is not a usable size"), 1u);
}

TEST(Bodies, APlacementThatIsNotFiniteLeavesTheBodyWhereItWas) {
  test::PhysicsApp app;
  engine::log::Capture log;
  auto box = app.body(RigidBody::Kinematic, Collider::cuboid({1, 1, 1}), {0, 0, 0});
  auto lost = app.body(RigidBody::Static, Collider::sphere(1), {NAN, 0, 0});
  // The box gets its body at the origin here, while the other entity starts with a NaN and gets
  // none, hence the count of 1 below.
  app.step();
  app.world().get_mut<Transform>(box)->translation.x = INFINITY;
  app.step();
  // The translation is still infinite at this point, so the next step sees both a bad place and a
  // rotation of zero length.
  app.world().get_mut<Transform>(box)->rotation = glm::quat(0, 0, 0, 0);
  app.step();
  EXPECT_EQ(app.physics().body_count(), 1u);
  auto hit = app.physics().cast_ray({-10, 0, 0}, {1, 0, 0}, 20, false);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->entity, box);
  EXPECT_NEAR(hit->distance, 9.0f, 1e-4f);
  // One for each entity, although the box was badly placed for two steps in a row.
  EXPECT_EQ(log.count("has a placement that is not finite"), 2u);
  // Placed properly again, both take part.
  app.world().get_mut<Transform>(box)->rotation = glm::quat(1, 0, 0, 0);
  app.world().get_mut<Transform>(box)->translation.x = 5;
  app.world().get_mut<Transform>(lost)->translation.x = -3;
  app.step();
  EXPECT_EQ(app.physics().cast_ray({-10, 0, 0}, {1, 0, 0}, 20, false)->entity, lost);
  // The box is now centred at 5 with its face at 6, so the ray from 10 travels 4.
  EXPECT_NEAR(app.physics().cast_ray({10, 0, 0}, {-1, 0, 0}, 20, false)->distance, 4.0f, 1e-4f);
}

TEST(Bodies, LayersThatDoNotMeetPassThrough) {
  test::PhysicsApp app({0, -kGravity, 0});
  auto ground = app.body(RigidBody::Static, Collider::half_space(), {0, 0, 0});
  app.world().insert(ground, CollisionLayers{0b01, engine::physics::kAllLayers});
  auto ghost = app.body(RigidBody::Dynamic, Collider::sphere(0.5f), {0, 1, 0});
  // The ghost's 0b10 is within the ground's kAllLayers, but the ground's 0b01 shares no bit with
  // the ghost's masks. Agreement from one side is not enough for contact.
  app.world().insert(ghost, CollisionLayers{0b10, 0b10});
  auto ball = app.body(RigidBody::Dynamic, Collider::sphere(0.5f), {3, 1, 0});
  app.step(60);
  EXPECT_NEAR(app.position(ball).y, 0.5f, 0.02f);
  // In one second of free fall the ghost drops about 5 from y = 1, far below the surface that
  // holds the ball, which has no CollisionLayers set here.
  EXPECT_LT(app.position(ghost).y, -2.0f);
}

}  // namespace
