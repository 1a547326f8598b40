/*
 * Tests ContactPlanes on its own, with no physics world: normals are added one by one, and project
 * then removes from a motion whatever would push into them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <glm/gtc/constants.hpp>

#include "engine/physics/move_and_slide.hpp"

namespace {

using engine::physics::ContactPlanes;
using engine::physics::MoveAndSlideConfig;

// A unit normal turned from +Z towards +X by the given angle, staying in the XZ plane.
glm::vec3 tilted(float degrees) {
  const float a = glm::radians(degrees);
  return {std::sin(a), 0.0f, std::cos(a)};
}

TEST(ContactPlanes, MergeSimilarPlanesAndSlideAlongTheRest) {
  struct Case {
    const char* name;
    std::vector<glm::vec3> normals;
    glm::vec3 motion;
    size_t planes;
    glm::vec3 result;
  };
  // Motion along -tilted(5) heads between the two walls: sliding along either one still drives
  // into the other, and it has no part along their vertical crease, so nothing remains.
  const std::vector<Case> cases = {
      {"away from the plane: untouched", {{0, 0, 1}}, {1, 0, 2}, 1, {1, 0, 2}},
      {"into one wall: along it", {{0, 0, 1}}, {1, 0, -2}, 1, {1, 0, 0}},
      {"walls 3 degrees apart are one", {{0, 0, 1}, tilted(3)}, {0, 0, -1}, 1, {0, 0, 0}},
      {"into the corner of walls 10 degrees apart",
       {{0, 0, 1}, tilted(10)},
       -tilted(5),
       2,
       {0, 0, 0}},
      {"floor and wall: along their crease", {{0, 1, 0}, {0, 0, 1}}, {1, -1, -1}, 2, {1, 0, 0}},
      {"boxed in by three", {{0, 1, 0}, {0, 0, 1}, {-1, 0, 0}}, {1, -1, -1}, 3, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    MoveAndSlideConfig config;
    ContactPlanes planes(config);
    for (glm::vec3 n : c.normals) planes.add(n);
    // Checks merging by itself, since two nearly equal planes could give the same motion as one.
    EXPECT_EQ(planes.normals().size(), c.planes) << c.name;
    glm::vec3 result = planes.project(c.motion);
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(result[axis], c.result[axis], 1e-5f) << c.name;
  }
}

TEST(ContactPlanes, PresetPlanesConstrainEveryMoveAndTheLimitHolds) {
  MoveAndSlideConfig config;
  config.planes = {{0, 0, 1}};  // never towards -Z
  config.max_planes = 2;
  ContactPlanes planes(config);
  planes.add({1, 0, 0});
  planes.add({0, 1, 0});  // past the limit: ignored
  EXPECT_EQ(planes.normals().size(), 2u);
  // The preset stops -Z and the added plane stops -X. The ignored floor normal would have stopped
  // -Y, so the -1 left there shows it had no effect.
  glm::vec3 result = planes.project({-1, -1, -1});
  EXPECT_NEAR(result.x, 0.0f, 1e-6f);
  EXPECT_NEAR(result.y, -1.0f, 1e-6f);
  EXPECT_NEAR(result.z, 0.0f, 1e-6f);
}

}  // namespace
