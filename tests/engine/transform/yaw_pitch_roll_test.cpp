/*
 * Converts between rotations and yaw, pitch and roll and checks that the angles survive the round
 * trip. A camera aimed with looking_at then ties their signs to directions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <glm/gtc/constants.hpp>

#include "engine/transform/transform.hpp"
#include "engine/transform/yaw_pitch_roll.hpp"

namespace {

TEST(YawPitchRoll, AnglesComeBackFromTheRotationTheyMake) {
  const float pi = glm::pi<float>();
  struct Case {
    const char* name;
    float yaw, pitch, roll;
  };
  // Yaw stays within ±pi and pitch within ±pi/2; outside these ranges another set of angles
  // describes the same rotation and the comparison would fail.
  const std::vector<Case> cases = {
      {"identity", 0, 0, 0},
      {"turned left a quarter", pi / 2, 0, 0},
      {"turned left and looking down", pi / 2, -0.4f, 0},
      {"behind, looking up", 3.0f, 1.2f, 0},
      {"turned right, rolled", -1.0f, 0.3f, 0.5f},
  };
  for (const Case& c : cases) {
    auto angles = engine::yaw_pitch_roll(engine::from_yaw_pitch_roll(c.yaw, c.pitch, c.roll));
    EXPECT_NEAR(angles.yaw, c.yaw, 1e-5f) << c.name;
    EXPECT_NEAR(angles.pitch, c.pitch, 1e-5f) << c.name;
    EXPECT_NEAR(angles.roll, c.roll, 1e-5f) << c.name;
  }
}

TEST(YawPitchRoll, YawIsTheTurnOfTheForwardDirectionAboutUp) {
  // A camera turned to look along -X: a quarter turn to the left.
  engine::Transform camera = engine::Transform::from_xyz(0, 0, 0).looking_at({-1, -0.5f, 0});
  auto angles = engine::yaw_pitch_roll(camera.rotation);
  EXPECT_NEAR(angles.yaw, glm::half_pi<float>(), 1e-5f);
  // The direction drops 0.5 over a horizontal distance of 1, hence about -0.464 rad.
  EXPECT_NEAR(angles.pitch, -std::atan(0.5f), 1e-5f);
  EXPECT_NEAR(angles.roll, 0.0f, 1e-5f);
  // Straight up: the turn goes into the yaw.
  auto up = engine::yaw_pitch_roll(engine::from_yaw_pitch_roll(0.7f, glm::half_pi<float>()));
  // Here yaw and roll turn about the same axis, so the tolerance is wider.
  EXPECT_NEAR(up.pitch, glm::half_pi<float>(), 1e-3f);
  EXPECT_NEAR(up.yaw, 0.7f, 1e-3f);
}

}  // namespace
