/*
 * Drives characters through steps, slopes, walls, jumps, crouching, overlaps and camera views and
 * checks where they end up. Tests build their own CharacterApp, and those with a table of cases
 * build a new one per case, so no position, velocity or held key carries over. Input comes from
 * held keys, the right stick or a velocity written straight into the component, and takes effect
 * only when tick() runs a fixed step. The times in the checks count 60 ticks to the second.
 * Expected positions often include 0.0075, the gap the character keeps from surfaces.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <glm/gtc/constants.hpp>

#include "engine/transform/yaw_pitch_roll.hpp"
#include "tests/engine/physics/character_app.hpp"

namespace {

using engine::Entity;
using engine::input::KeyCode;
using engine::physics::Collider;
using engine::physics::LinearVelocity;
using test::CharacterApp;

TEST(CharacterSteps, WalksUpWhatIsLowEnoughAndStopsAtWhatIsNot) {
  struct Case {
    float height;
    float feet_after;
  };
  for (const Case& c : std::vector<Case>{{0.3f, 0.3f}, {0.9f, 0.9f}, {1.1f, 0.0f}}) {
    CharacterApp app;
    // The centre sits at half the height, so the box spans y 0 to c.height, and its near face is
    // at z -12.5 + 10 = -2.5.
    app.box({0, c.height / 2, -12.5f}, {3, c.height / 2, 10});
    Entity walker = app.character({0, 0, 0});
    app.hold(KeyCode::KeyW);
    app.tick(60);
    EXPECT_NEAR(app.feet(walker).y, c.feet_after, 0.02f) << "step " << c.height;
    if (c.feet_after == 0.0f) {
      EXPECT_GT(app.feet(walker).z, -2.5f - 0.35f) << "went through";
    }
    EXPECT_TRUE(app.state(walker).grounded) << "step " << c.height;
  }
}

TEST(CharacterJump, PeaksAtTheJumpHeight) {
  CharacterApp app;
  Entity jumper = app.character({0, 0, 0});
  // Settles first, so that the apex is measured from the resting height and not from the spawn
  // height.
  app.tick(5);
  const float start = app.feet(jumper).y;
  app.hold(KeyCode::Space);
  app.tick();
  // The key is down for a single tick, so the rise comes from one press and no second jump can
  // follow the landing.
  app.let_go(KeyCode::Space);
  float apex = start;
  for (int i = 0; i < 120; ++i) {
    app.tick();
    apex = std::max(apex, app.feet(jumper).y);
  }
  EXPECT_NEAR(apex - start, 1.5f, 0.02f);
  EXPECT_NEAR(app.feet(jumper).y, start, 1e-4f);
  EXPECT_TRUE(app.state(jumper).grounded);
}

TEST(CharacterSlopes, StandsOnAWalkableSlopeAndSlidesOffASteepOne) {
  struct Case {
    float degrees;
    bool stands;
  };
  for (const Case& c : std::vector<Case>{{30, true}, {50, false}}) {
    CharacterApp app;
    const float angle = glm::radians(c.degrees);
    // A long ramp rising towards -Z, its surface through the origin.
    const glm::quat tilt = glm::angleAxis(angle, glm::vec3(1, 0, 0));
    // The box's centre lies half its thickness below the surface along the tilted normal, which
    // puts the middle of the top face at (0, 10, 0).
    app.box(tilt * glm::vec3(0, -0.5f, 0) + glm::vec3(0, 10, 0), {5, 0.5f, 30}, tilt);
    // A round bottom on a slope rests r / cos(angle) - r above the surface under its centre: about
    // 0.05 at 30 degrees and 0.19 at 50 with radius 0.35. Starting 0.3 up clears both, so neither
    // case begins in an overlap.
    Entity stander = app.character({0, 10.3f, 0});
    app.tick(60);
    // The reference is taken after the drop has ended, so the short fall onto the ramp does not
    // count as movement.
    const glm::vec3 settled = app.feet(stander);
    app.tick(600);
    const float moved = glm::length(app.feet(stander) - settled);
    if (c.stands) {
      EXPECT_LT(moved, 1e-3f) << c.degrees;
      EXPECT_TRUE(app.state(stander).grounded);
    } else {
      EXPECT_GT(moved, 5.0f) << c.degrees;
      EXPECT_GT(app.feet(stander).z, settled.z) << "slides down the slope";
    }
  }
}

TEST(CharacterWalls, SlidingAlongAWallKeepsTheSpeedAlongIt) {
  // Two characters sent off at 45 degrees: one into a wall, one across open ground.
  CharacterApp app;
  app.box({1.5f, 1.5f, 0}, {0.5f, 1.5f, 30});
  Entity slider = app.character({0, 0, 0});
  // The control: with no key held, whatever slows the slider along z slows this one as well, so
  // the two can be compared without knowing the slowdown.
  Entity free = app.character({-20, 0, 0});
  app.tick();
  for (Entity e : {slider, free}) app.world().get_mut<LinearVelocity>(e)->value = {8, 0, -8};
  app.tick(10);
  EXPECT_NEAR(app.velocity(slider).x, 0.0f, 1e-3f);
  EXPECT_NEAR(app.velocity(slider).z, app.velocity(free).z, 1e-3f);
  EXPECT_NEAR(app.feet(slider).z, app.feet(free).z, 1e-3f);
  // The wall's face is at 1.5 - 0.5 = 1.0; the centre stays a radius and the gap short of it, at
  // 0.6425.
  EXPECT_NEAR(app.feet(slider).x, 1.0f - 0.35f - 0.0075f, 1e-3f);
}

TEST(CharacterJump, TimingAroundTheGround) {
  struct Case {
    const char* name;
    bool from_ledge;  // else falling from 2 m
    int press_at;     // ticks after leaving the ledge, or after the fall began
    bool jumps;
  };
  const std::vector<Case> cases = {
      {"0.1 s after walking off a ledge", true, 6, true},
      {"0.2 s after walking off a ledge", true, 12, false},
      {"0.1 s before landing", false, 20, true},
      {"0.3 s before landing", false, 9, false},
  };
  for (const Case& c : cases) {
    CharacterApp app;
    Entity jumper;
    if (c.from_ledge) {
      app.box({0, 2.5f, 0}, {3, 2.5f, 3});
      jumper = app.character({0, 5, 0});
      app.tick(3);
      app.hold(KeyCode::KeyW);
      // Ends the loop after 200 ticks if the character never leaves the ledge.
      int guard = 0;
      while (app.state(jumper).grounded && ++guard < 200) app.tick();
      app.let_go(KeyCode::KeyW);
    } else {
      jumper = app.character({0, 2, 0});
    }
    // One tick fewer, because the press is seen by the tick that follows it: with press_at 6, five
    // ticks pass and the sixth reads the key.
    app.tick(c.press_at - 1);
    app.hold(KeyCode::Space);
    bool rose = false;
    for (int i = 0; i < 60; ++i) {
      app.tick();
      app.let_go(KeyCode::Space);
      // Falling or standing gives no upward speed, so a positive one at any tick means a jump. The
      // whole window is watched because a press made in the air takes effect only at the landing.
      rose = rose || app.velocity(jumper).y > 0.0f;
    }
    EXPECT_EQ(rose, c.jumps) << c.name;
  }
}

TEST(CharacterCrouch, FitsUnderALowCeilingAndStaysCrouchedBelowIt) {
  CharacterApp app;
  // Standing, the capsule is 2.5 high and cannot enter; crouched it is 2 * 0.65 = 1.3, which with
  // the gap still fits under 1.4.
  app.box({0, 1.9f, -5}, {3, 0.5f, 3});  // underside 1.4 above the ground, from z -2 to -8
  Entity walker = app.character({0, 0, 0});
  app.hold(KeyCode::KeyW);
  app.tick(60);
  EXPECT_NEAR(app.feet(walker).z, -2.0f + 0.35f + 0.0075f, 0.01f) << "standing, it stops";

  app.hold(KeyCode::ControlLeft);
  app.tick(60);
  EXPECT_LT(app.feet(walker).z, -4.0f);
  app.let_go(KeyCode::KeyW);
  app.let_go(KeyCode::ControlLeft);
  app.tick(30);
  EXPECT_TRUE(app.state(walker).crouching) << "no room to stand up";
  EXPECT_NEAR(app.feet(walker).y, 0.0075f, 1e-3f);
  EXPECT_NEAR(app.position(walker).y - app.feet(walker).y, 0.65f, 1e-5f);

  app.hold(KeyCode::KeyW);
  app.tick(120);
  // The ceiling ends at z -8, so beyond -8.35 the whole capsule is clear of it and has room to
  // stand.
  EXPECT_LT(app.feet(walker).z, -8.5f);
  EXPECT_FALSE(app.state(walker).crouching) << "out in the open it stands";
  EXPECT_NEAR(app.feet(walker).y, 0.0075f, 1e-3f);
}

TEST(CharacterWalls, NoTunnellingThroughAThinWall) {
  struct Case {
    glm::vec3 velocity;
  };
  for (glm::vec3 velocity : {glm::vec3(10, 0, 0), glm::vec3(50, 0, 0), glm::vec3(100, 0, 0),
                             glm::vec3(70.7f, 0, 70.7f), glm::vec3(100, 20, 0)}) {
    CharacterApp app;
    // Only 0.1 thick, while 100 m/s covers about 1.67 in one tick, so checking end positions alone
    // would miss it. At 70.7 m/s along z, 30 ticks cover at most 35.4, which stays within the
    // wall's half length of 40.
    app.box({3, 1.5f, 0}, {0.05f, 1.5f, 40});
    Entity runner = app.character({0, 0, 0});
    app.tick();
    app.world().get_mut<LinearVelocity>(runner)->value = velocity;
    for (int i = 0; i < 30; ++i) {
      app.tick();
      ASSERT_LT(app.position(runner).x, 3.0f - 0.05f - 0.35f + 1e-3f)
          << "at " << velocity.x << "," << velocity.z << " after " << i;
    }
  }
}

TEST(CharacterDepenetration, PushesOutOfWhatItWasPlacedIn) {
  struct Case {
    const char* name;
    glm::vec3 feet;
  };
  const std::vector<Case> cases = {
      {"into the wall", {0, 0, 0}},
      {"into the ground", {-5, -0.2f, 0}},
      {"into both", {0, -0.2f, 0}},
  };
  for (const Case& c : cases) {
    CharacterApp app;
    app.box({0.55f, 1.5f, 0}, {0.5f, 1.5f, 3});  // face at x 0.05, 0.3 into the capsule
    app.tick();
    Entity stuck = app.character(c.feet);
    app.tick();
    const auto& physics = app.physics();
    // The character itself is excluded, since its own collider lies exactly where the query shape
    // is placed.
    auto contacts = physics.shape_contacts(*app.world().get<Collider>(stuck), app.position(stuck),
                                           glm::quat(1, 0, 0, 0),
                                           engine::physics::QueryFilter{}.exclude(stuck));
    for (const auto& contact : contacts) EXPECT_LE(contact.depth, 1e-3f) << c.name;
    EXPECT_GE(app.feet(stuck).y, 0.0f) << c.name;
  }
}

TEST(CharacterComponents, SurvivesItsComponentsRemovedAndAddedAgain) {
  using engine::physics::CharacterController;
  using engine::physics::RigidBody;
  CharacterApp app;
  Entity walker = app.character({0, 0, 0});
  app.hold(KeyCode::KeyW);
  app.hold(KeyCode::ControlLeft);
  app.tick(30);
  ASSERT_TRUE(app.state(walker).crouching);

  // Taken off the controller (as a seat does): it stands up where it is and stays put.
  app.world().remove<CharacterController>(walker);
  app.world().remove<RigidBody>(walker);
  app.world().flush();
  EXPECT_NEAR(app.feet(walker).y, 0.0075f, 1e-4f);
  // The centre moves from 0.65 to 1.25 above the feet while the feet stay, and this holds after
  // the flush, before any tick.
  EXPECT_NEAR(app.position(walker).y, 1.25f + 0.0075f, 1e-4f);
  const glm::vec3 parked = app.position(walker);
  app.tick(30);
  // W and Control are still held here, so an exactly equal position shows that input no longer
  // reaches the body.
  EXPECT_EQ(app.position(walker), parked);
  EXPECT_FALSE(app.world().has<engine::physics::CharacterControllerState>(walker));

  app.let_go(KeyCode::ControlLeft);
  app.world().insert(walker, CharacterController{});
  app.world().insert(walker, RigidBody::Kinematic);
  app.world().flush();
  app.tick(30);
  EXPECT_LT(app.position(walker).z, parked.z - 2.0f);
  EXPECT_TRUE(app.state(walker).grounded);
  EXPECT_FALSE(app.state(walker).crouching);
}

TEST(CharacterCamera, FollowsTheEyeAndEasesSteps) {
  CharacterApp app;
  app.box({0, 0.45f, -12.5f}, {3, 0.45f, 10});  // a 0.9 step from z -2.5 on
  Entity walker = app.character({0, 0, 0});
  Entity camera = app.camera(walker);
  auto eye_above_feet = [&] { return app.position(camera).y - app.feet(walker).y; };
  app.tick(5);
  EXPECT_NEAR(eye_above_feet(), 1.7f, 1e-5f);
  EXPECT_NEAR(app.position(camera).x, app.position(walker).x, 1e-6f);

  app.hold(KeyCode::ControlLeft);
  app.tick(6);
  // The eye drops 2.5 a second: six ticks take off 0.25, giving 1.45. The full 0.5 takes 12 ticks,
  // so the waits of 10 more and then 15 are long enough to finish.
  EXPECT_NEAR(eye_above_feet(), 1.7f - 6 * 2.5f / 60.0f, 1e-3f) << "on its way down";
  app.tick(10);
  EXPECT_NEAR(eye_above_feet(), 1.2f, 1e-5f);
  app.let_go(KeyCode::ControlLeft);
  app.tick(15);
  EXPECT_NEAR(eye_above_feet(), 1.7f, 1e-5f);

  // Up the step: the body rises at once, the view over the step window.
  app.hold(KeyCode::KeyW);
  float worst = 0.0f;
  for (int i = 0; i < 45; ++i) {
    const float before = app.position(camera).y;
    app.tick();
    worst = std::max(worst, app.position(camera).y - before);
  }
  EXPECT_GT(app.feet(walker).y, 0.89f);
  // Spread evenly, 0.9 over 12 ticks is 0.075 a tick; the limit of 0.1 allows a fifth more plus
  // 0.01, while a view that jumped with the body would rise 0.9 in one tick.
  EXPECT_LT(worst, 0.9f * 1.2f / 12.0f + 0.01f) << "eased over 0.2 s";
  EXPECT_NEAR(eye_above_feet(), 1.7f, 1e-4f);
}

TEST(CharacterCamera, GamepadLookTurnsTheCameraAndWalkingFollowsIt) {
  CharacterApp app;
  Entity walker = app.character({0, 0, 0});
  Entity camera = app.camera(walker);
  app.right_stick({-1, 0});  // left: 1.5 degrees a step
  app.tick(60);
  auto angles = engine::yaw_pitch_roll(app.world().get<engine::Transform>(camera)->rotation);
  EXPECT_NEAR(angles.yaw, glm::radians(90.0f), 1e-4f);

  // The stick keeps its value between ticks, as tick() clears only key changes, so it must be
  // centred to stop the turn at 90 degrees.
  app.right_stick({0, 0});
  app.hold(KeyCode::KeyW);
  app.tick(30);
  EXPECT_LT(app.position(walker).x, -3.0f) << "forward is now -X";
  EXPECT_NEAR(app.position(walker).z, 0.0f, 1e-3f);

  app.right_stick({0, 1});  // up, far past straight up
  // 120 ticks at 1.5 degrees would be 180, so the pitch has to stop at its limit, with yaw and
  // roll undisturbed.
  app.tick(120);
  angles = engine::yaw_pitch_roll(app.world().get<engine::Transform>(camera)->rotation);
  EXPECT_NEAR(angles.pitch, engine::physics::kMaxLookPitch, 1e-4f);
  EXPECT_NEAR(angles.roll, 0.0f, 1e-5f);
  EXPECT_NEAR(angles.yaw, glm::radians(90.0f), 1e-3f);
}

}  // namespace
