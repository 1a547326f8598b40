#include <limits>

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include "engine/physics/collider.hpp"

namespace {

using engine::physics::Collider;
using engine::physics::ColliderPart;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const glm::quat kIdentity(1, 0, 0, 0);

glm::quat about_y(float degrees) {
  return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0));
}

Collider built(std::expected<Collider, std::string> result) {
  EXPECT_TRUE(result.has_value()) << result.error();
  return result ? *result : Collider::sphere(0);
}

struct BoundsCase {
  const char* name;
  Collider collider;
  glm::vec3 position;
  glm::quat rotation;
  glm::vec3 min;
  glm::vec3 max;
};

TEST(Collider, BoundsAreWhereTheEngineShapeReaches) {
  const std::vector<glm::vec3> corners = {{-1, 0, -2}, {1, 0, -2}, {1, 0, 2}, {-1, 0, 2},
                                          {-1, 3, -2}, {1, 3, -2}, {1, 3, 2}, {-1, 3, 2},
                                          {0, 1, 0}};  // inside: dropped from the hull
  const std::vector<BoundsCase> cases = {
      {"box", Collider::cuboid({1, 0.5f, 2}), {0, 0, 0}, kIdentity, {-1, -0.5f, -2}, {1, 0.5f, 2}},
      {"moved box", Collider::cuboid({1, 1, 1}), {5, 6, 7}, kIdentity, {4, 5, 6}, {6, 7, 8}},
      {"turned box", Collider::cuboid({2, 1, 1}), {0, 0, 0}, about_y(90), {-1, -1, -2}, {1, 1, 2}},
      {"sphere",
       Collider::sphere(1.5f),
       {0, 1, 0},
       kIdentity,
       {-1.5f, -0.5f, -1.5f},
       {1.5f, 2.5f, 1.5f}},
      {"capsule",
       Collider::capsule(0.3f, 0.6f),
       {0, 0, 0},
       kIdentity,
       {-0.3f, -0.9f, -0.3f},
       {0.3f, 0.9f, 0.3f}},
      {"cylinder",
       Collider::cylinder(0.5f, 1.5f),
       {0, 0, 0},
       kIdentity,
       {-0.5f, -1.5f, -0.5f},
       {0.5f, 1.5f, 0.5f}},
      {"thin cylinder",
       Collider::cylinder(0.01f, 0.02f),
       {0, 0, 0},
       kIdentity,
       {-0.01f, -0.02f, -0.01f},
       {0.01f, 0.02f, 0.01f}},
      {"hull", built(Collider::convex_hull(corners)), {0, 0, 0}, kIdentity, {-1, 0, -2}, {1, 3, 2}},
      {"flat hull",
       built(Collider::convex_hull(std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}})),
       {0, 0, 0},
       kIdentity,
       {0, 0, 0},
       {1, 0, 1}},
      {"mesh",
       built(Collider::trimesh({{0, 0, 0}, {4, 0, 0}, {0, 2, 3}}, {{{0, 1, 2}}})),
       {1, 0, 0},
       kIdentity,
       {1, 0, 0},
       {5, 2, 3}},
      {"compound",
       built(Collider::compound({{{3, 0, 0}, about_y(90), Collider::cuboid({2, 1, 1})},
                                 {{-2, 0, 0}, kIdentity, Collider::sphere(1)}})),
       {0, 0, 0},
       kIdentity,
       {-3, -1, -2},
       {4, 1, 2}},
  };
  for (const auto& c : cases) {
    auto box = c.collider.aabb(c.position, c.rotation);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(box.min[axis], c.min[axis], 1e-3f) << c.name << " axis " << axis;
      EXPECT_NEAR(box.max[axis], c.max[axis], 1e-3f) << c.name << " axis " << axis;
    }
  }
}

TEST(Collider, HullKeepsOnlyItsCorners) {
  const std::vector<glm::vec3> points = {{0, 0, 0}, {1, 0, 0},          {0, 1, 0},
                                         {0, 0, 1}, {0.1f, 0.1f, 0.1f}, {0, 0, 0}};
  auto hull = built(Collider::convex_hull(points));
  EXPECT_EQ(std::get<engine::physics::shape::ConvexHull>(hull.shape()).points.size(), 4u);
}

TEST(Collider, UnusableDataIsRefusedWithAReason) {
  using Points = std::vector<glm::vec3>;
  using Triangles = std::vector<std::array<std::uint32_t, 3>>;
  const Points triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  struct Case {
    const char* name;
    std::expected<Collider, std::string> result;
  };
  const std::vector<Case> cases = {
      {"hull of nothing", Collider::convex_hull(Points{})},
      {"hull of one spot", Collider::convex_hull(Points{{1, 1, 1}, {1, 1, 1}})},
      {"hull on a line", Collider::convex_hull(Points{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}})},
      {"hull with NaN",
       Collider::convex_hull(Points{{0, 0, 0}, {1, 0, 0}, {0, kNaN, 0}, {0, 0, 1}})},
      {"hull out of reach",
       Collider::convex_hull(Points{{0, 0, 0}, {1e30f, 0, 0}, {0, 1, 0}, {0, 0, 1}})},
      {"mesh index outside", Collider::trimesh(triangle, Triangles{{0, 1, 3}})},
      {"mesh index far outside", Collider::trimesh(triangle, Triangles{{0, 1, 0xFFFFFFFFu}})},
      {"mesh without triangles", Collider::trimesh(triangle, Triangles{})},
      {"mesh of slivers only", Collider::trimesh(triangle, Triangles{{0, 0, 1}, {2, 2, 2}})},
      {"mesh with infinity",
       Collider::trimesh({{0, 0, 0}, {1, 0, 0}, {0, INFINITY, 0}}, Triangles{{0, 1, 2}})},
      {"compound of nothing", Collider::compound({})},
      {"compound part at NaN",
       Collider::compound({{{kNaN, 0, 0}, kIdentity, Collider::sphere(1)}})},
      {"compound part turned by zero",
       Collider::compound({{{0, 0, 0}, glm::quat(0, 0, 0, 0), Collider::sphere(1)}})},
      {"compound of a bad part",
       Collider::compound({{{0, 0, 0}, kIdentity, Collider::sphere(-1)}})},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.result.has_value()) << c.name;
    EXPECT_FALSE(c.result.error().empty()) << c.name;
  }
}

TEST(Collider, PrimitiveSizesAreCheckedBeforeUse) {
  const std::vector<std::pair<Collider, bool>> cases = {
      {Collider::sphere(0.5f), true},           {Collider::sphere(0), true},
      {Collider::cuboid({1, 0, 1}), true},      {Collider::sphere(-1), false},
      {Collider::sphere(kNaN), false},          {Collider::cuboid({1, INFINITY, 1}), false},
      {Collider::capsule(0.3f, 1e9f), false},   {Collider::cylinder(-0.1f, 1), false},
      {Collider::half_space({0, 0, 0}), false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(!cases[i].first.defect().has_value(), cases[i].second) << "case " << i;
  }
}

}  // namespace
