// A character walking the same course again and again (pushed out of a wall it starts in, up a
// step and down again, sliding along a slanted wall, its view from a linked camera and a filter
// that excludes another body) allocates nothing once it has walked it once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "tests/engine/physics/character_app.hpp"
#include "tests/support/allocation_counter/allocation_counter.hpp"

namespace {

using engine::Entity;
using engine::input::KeyCode;
using engine::physics::CharacterController;
using engine::physics::Collider;
using engine::physics::RigidBody;
using test::CharacterApp;

TEST(CharacterAllocations, NoneOnACourseWalkedBefore) {
  CharacterApp app;
  app.box({0.55f, 1.5f, 0}, {0.5f, 1.5f, 3});  // 0.3 into the capsule at the start
  app.box({0, 0.15f, -5}, {2, 0.15f, 1});      // a step up and down again
  app.box({0, 1.5f, -10}, {3, 1.5f, 0.5f},     // turned 45 degrees: slid along
          glm::angleAxis(glm::quarter_pi<float>(), glm::vec3(0, 1, 0)));
  const Entity ignored = app.body(RigidBody::Static, Collider::sphere(1), {0, 0.5f, -2});
  CharacterController settings;
  settings.filter.exclude(ignored);
  const glm::vec3 start{0, test::kCentreAboveFeet + 0.0075f, 0};
  const Entity walker =
      app.world().spawn(engine::Transform::from_translation(start), RigidBody::Kinematic,
                        Collider::capsule(0.35f, 0.9f), settings, test::TestCharacterInput{});
  app.world().flush();
  app.camera(walker);
  app.hold(KeyCode::KeyW);

  long allocations = 0;
  for (int lap = 0; lap < 4; ++lap) {
    app.world().get_mut<engine::Transform>(walker)->translation = start;
    app.world().get_mut<engine::physics::LinearVelocity>(walker)->value = glm::vec3(0);
    float highest = 0.0f;
    for (int tick = 0; tick < 90; ++tick) {
      if (lap > 0) test::start_counting_allocations();
      app.tick();
      if (lap > 0) allocations += test::stop_counting_allocations();
      highest = std::max(highest, app.feet(walker).y);
    }

    // The course was walked: onto the step, past the sphere, along the slanted wall.
    EXPECT_NEAR(highest, 0.3075f, 0.01f) << lap;
    EXPECT_GT(std::abs(app.position(walker).x), 1.0f) << lap;
    EXPECT_LT(app.position(walker).z, -7.0f) << lap;
    EXPECT_TRUE(app.state(walker).grounded) << lap;
  }
  EXPECT_EQ(allocations, 0);
}

}  // namespace
