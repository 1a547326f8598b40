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
  auto& events = world.resource_mut<Events>().bypass_change_detection();
  for (const auto& m : world.read_messages<CollisionStarted>())
    events.started.emplace_back(m.a, m.b);
  for (const auto& m : world.read_messages<CollisionEnded>()) events.ended.emplace_back(m.a, m.b);
}

struct EventsApp : test::PhysicsApp {
  EventsApp() : PhysicsApp({0, -10, 0}) {
    init_resource<Events>();
    add_systems(engine::Update, engine::system<collect>());
  }
  const Events& events() { return world().resource<Events>(); }
};

std::pair<Entity, Entity> ordered(Entity a, Entity b) {
  return a < b ? std::pair{a, b} : std::pair{b, a};
}

TEST(CollisionEvents, StartOnceWhileTouchingAndEndOnceWhenApart) {
  EventsApp app;
  auto ground = app.body(RigidBody::Static, Collider::half_space(), {0, 0, 0});
  auto box = app.body(RigidBody::Dynamic, Collider::cuboid({0.5f, 0.5f, 0.5f}), {0, 2, 0});
  app.world().insert(box, CollisionEventsEnabled{});
  auto quiet = app.body(RigidBody::Dynamic, Collider::sphere(0.5f), {5, 2, 0});
  app.step(180);  // falls, lands, rests (and falls asleep)
  ASSERT_EQ(app.events().started.size(), 1u);
  EXPECT_EQ(app.events().started[0], ordered(ground, box));
  EXPECT_TRUE(app.events().ended.empty());

  app.world().get_mut<Transform>(box)->translation.y = 3;
  app.step(2);
  ASSERT_EQ(app.events().ended.size(), 1u);
  EXPECT_EQ(app.events().ended[0], ordered(ground, box));
  app.step(60);
  EXPECT_EQ(app.events().started.size(), 2u);
  EXPECT_NEAR(app.position(quiet).y, 0.5f, 0.02f);  // landed too, without a message
}

TEST(CollisionEvents, KinematicAgainstStaticWhenAsked) {
  EventsApp app;
  auto wall = app.body(RigidBody::Static, Collider::cuboid({1, 1, 1}), {0, 1, 0});
  auto mover = app.body(RigidBody::Kinematic, Collider::sphere(0.5f), {-3, 1, -0.8f});
  auto silent = app.body(RigidBody::Kinematic, Collider::sphere(0.5f), {-3, 1, 0.8f});
  app.world().insert(mover, CollisionEventsEnabled{});
  app.step();
  for (int i = 0; i < 20; ++i) {
    app.world().get_mut<Transform>(mover)->translation.x += 0.1f;
    app.world().get_mut<Transform>(silent)->translation.x += 0.1f;
    app.step();
  }
  ASSERT_EQ(app.events().started.size(), 1u);
  EXPECT_EQ(app.events().started[0], ordered(wall, mover));
  // The silent sphere reached the wall too, unseen: neither of the two has the marker.
  app.world().despawn(mover);
  app.step();
  ASSERT_EQ(app.events().ended.size(), 1u);
  EXPECT_EQ(app.events().ended[0], ordered(wall, mover));
  EXPECT_EQ(app.events().started.size(), 1u);
}

}  // namespace
