/*
 * Checks when collision messages are sent, and for which bodies. EventsApp runs a system in Update
 * that copies the messages into an Events resource; the tests then move bodies through their
 * Transform, step the app and look at what has piled up. The lists are not cleared, so expected
 * counts are totals since the app was made.
 */
#include <gtest/gtest.h>

#include "engine/physics/collision_events.hpp"
#include "tests/engine/physics/physics_app.hpp"

namespace {

using engine::Entity;
using engine::Transform;
using engine::physics::Collider;
using engine::physics::CollisionEnded;
using engine::physics::CollisionEventsEnabled;
using engine::physics::CollisionStarted;
using engine::physics::RigidBody;

// Counts the messages every frame, as a game system would read them.
struct Events {
  std::vector<std::pair<Entity, Entity>> started;
  std::vector<std::pair<Entity, Entity>> ended;
};

void collect(engine::World& world) {
  // Bypassing change detection lets the system write to the resource without marking it as
  // changed.
  auto& events = world.resource_mut<Events>().bypass_change_detection();
  for (const auto& m : world.read_messages<CollisionStarted>())
    events.started.emplace_back(m.a, m.b);
  for (const auto& m : world.read_messages<CollisionEnded>()) events.ended.emplace_back(m.a, m.b);
}

// Gravity is a round 10 downwards, which keeps fall times easy to work out.
struct EventsApp : test::PhysicsApp {
  EventsApp() : PhysicsApp({0, -10, 0}) {
    init_resource<Events>();
    add_systems(engine::Update, engine::system<collect>());
  }
  const Events& events() { return world().resource<Events>(); }
};

// Messages name the smaller entity first, so expected pairs are put in that order before
// comparing, whichever body asked for events.
std::pair<Entity, Entity> ordered(Entity a, Entity b) {
  return a < b ? std::pair{a, b} : std::pair{b, a};
}

TEST(CollisionEvents, StartOnceWhileTouchingAndEndOnceWhenApart) {
  EventsApp app;
  auto ground = app.body(RigidBody::Static, Collider::half_space(), {0, 0, 0});
  auto box = app.body(RigidBody::Dynamic, Collider::cuboid({0.5f, 0.5f, 0.5f}), {0, 2, 0});
  // One of the two bodies asking is enough: the ground carries no marker.
  app.world().insert(box, CollisionEventsEnabled{});
  // Neither this sphere nor the ground asks for events, so its landing must not add to the counts.
  auto quiet = app.body(RigidBody::Dynamic, Collider::sphere(0.5f), {5, 2, 0});
  // The box has 1.5 to fall, about 0.55 s or 33 steps, so most of the 180 steps pass at rest,
  // where no further start may be sent.
  app.step(180);  // falls, lands, rests (and falls asleep)
  ASSERT_EQ(app.events().started.size(), 1u);
  EXPECT_EQ(app.events().started[0], ordered(ground, box));
  EXPECT_TRUE(app.events().ended.empty());

  // Writing the Transform lifts the resting body off the ground, which must end the contact.
  app.world().get_mut<Transform>(box)->translation.y = 3;
  app.step(2);
  ASSERT_EQ(app.events().ended.size(), 1u);
  EXPECT_EQ(app.events().ended[0], ordered(ground, box));
  // From here the fall is 2.5, about 0.7 s or 43 steps, so 60 steps suffice for a second landing.
  app.step(60);
  EXPECT_EQ(app.events().started.size(), 2u);
  EXPECT_NEAR(app.position(quiet).y, 0.5f, 0.02f);  // landed too, without a message
}

// World objects are kinematic: they hit the static world and each other only when asked to.
TEST(CollisionEvents, KinematicBodiesMeetOthersWhenEitherAsks) {
  struct Case {
    const char* name;
    RigidBody target;
    bool mover_asks, target_asks;
    bool heard;
  };
  const Case cases[] = {
      {"static, mover asks", RigidBody::Static, true, false, true},
      {"static, target asks", RigidBody::Static, false, true, true},
      {"static, nobody asks", RigidBody::Static, false, false, false},
      {"kinematic, mover asks", RigidBody::Kinematic, true, false, true},
      {"kinematic, nobody asks", RigidBody::Kinematic, false, false, false},
  };
  for (const auto& c : cases) {
    EventsApp app;
    auto target = app.body(c.target, Collider::cuboid({1, 1, 1}), {0, 1, 0});
    auto mover = app.body(RigidBody::Kinematic, Collider::sphere(0.5f), {-3, 1, 0});
    if (c.mover_asks) app.world().insert(mover, CollisionEventsEnabled{});
    if (c.target_asks) app.world().insert(target, CollisionEventsEnabled{});
    // One step at the starting place, where the sphere's front at x = -2.5 is still 1.5 away from
    // the target's face at x = -1.
    app.step();
    // Contact comes after about 15 moves of 0.1. The sphere ends at x = -1, well inside the
    // target, so the steps after the first touch must not send more starts.
    for (int i = 0; i < 20; ++i) {
      app.world().get_mut<Transform>(mover)->translation.x += 0.1f;
      app.step();
    }
    ASSERT_EQ(app.events().started.size(), c.heard ? 1u : 0u) << c.name;
    if (c.heard) {
      EXPECT_EQ(app.events().started[0], ordered(target, mover)) << c.name;
    }
    // The mover vanishes while still overlapping; the contact must end with one message although
    // one of its entities is gone.
    app.world().despawn(mover);
    app.step();
    EXPECT_EQ(app.events().ended.size(), c.heard ? 1u : 0u) << c.name;
  }
}

}  // namespace
