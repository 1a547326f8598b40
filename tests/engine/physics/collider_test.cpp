/*
 * Exercises the Collider factories, bounds, scaling and validity checks without creating a physics
 * world. The bounds tests fill tables of BoundsCase, and expect_bounds compares each collider's
 * box at a given pose with hand-computed corners. Factories that can fail return std::expected,
 * which built unwraps. Sphere, cuboid, capsule, cylinder and half-space factories return a
 * Collider directly, so bad sizes in those are found later through defect().
 */
#include <limits>

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include "engine/physics/collider.hpp"

namespace {

using engine::physics::Collider;
using engine::physics::ColliderPart;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The glm::quat constructor takes w first, so this is no rotation.
const glm::quat kIdentity(1, 0, 0, 0);

// glm::angleAxis wants radians and a unit axis, hence the conversion here; the cases can then be
// written in degrees.
glm::quat about_y(float degrees) {
  return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0));
}

// Unwraps a result that the test expects to succeed. The function returns a value, so a fatal
// ASSERT cannot be used in it; after a recorded failure it hands back a zero sphere and the
// remaining cases still run. The streamed result.error() is evaluated just when the expectation
// fails, so it is not called on a result that holds a value.
Collider built(std::expected<Collider, std::string> result) {
  EXPECT_TRUE(result.has_value()) << result.error();
  return result ? *result : Collider::sphere(0);
}

// One row of a bounds table: the collider, the pose it is placed at, and the world-space corners
// its box should have there.
struct BoundsCase {
  const char* name;
  Collider collider;
  glm::vec3 position;
  glm::quat rotation;
  glm::vec3 min;
  glm::vec3 max;
};

// Checks the six box coordinates of each case separately, so a failure names the case and the
// axis. The tolerance is an absolute distance, the same for small and large shapes.
void expect_bounds(const std::vector<BoundsCase>& cases, float tolerance) {
  for (const auto& c : cases) {
    auto box = c.collider.aabb(c.position, c.rotation);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(box.min[axis], c.min[axis], tolerance) << c.name << " axis " << axis;
      EXPECT_NEAR(box.max[axis], c.max[axis], tolerance) << c.name << " axis " << axis;
    }
  }
}

TEST(Collider, BoundsAreWhereTheEngineShapeReaches) {
  // A block 2 wide, 3 high and 4 deep standing on y = 0, so its box is not centred on the origin.
  const std::vector<glm::vec3> corners = {{-1, 0, -2}, {1, 0, -2}, {1, 0, 2}, {-1, 0, 2},
                                          {-1, 3, -2}, {1, 3, -2}, {1, 3, 2}, {-1, 3, 2},
                                          {0, 1, 0}};  // inside: dropped from the hull
  // Sizes are half extents, and a capsule's second number leaves out its caps: radius 0.3 with 0.6
  // reaches 0.9 along Y. The box turned by 90 degrees swaps its X and Z reach, from (2, 1, 1) to
  // (1, 1, 2). In the compound, that turned box at x = 3 covers x from 2 to 4 and the unit sphere
  // at x = -2 covers -3 to -1, so together they span -3 to 4. A flat hull is accepted, with a box
  // of no height.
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
  expect_bounds(cases, 1e-3f);
}

// Stretched by (2, 3, 4), or by 2 where the shape keeps only uniform scale exactly.
TEST(Collider, ScalingStretchesEveryKind) {
  const std::vector<glm::vec3> corners = {{-1, 0, -2}, {1, 0, -2}, {1, 0, 2}, {-1, 0, 2},
                                          {-1, 3, -2}, {1, 3, -2}, {1, 3, 2}, {-1, 3, 2}};
  // Three different factors, so a mix-up of axes changes the expected numbers.
  const glm::vec3 f(2, 3, 4);
  // Round shapes cannot stretch unevenly, so the radius takes the largest factor that applies. The
  // capsule's radius becomes 0.3 * 4 = 1.2 and its straight half 0.6 * 3 = 1.8, which reach 3
  // along Y. The cylinder becomes 0.5 * 4 = 2 by 1.5 * 3 = 4.5. A negative factor counts by its
  // size. Scaling a compound by 2 also moves its parts: the turned box goes to x = 6 with a half
  // width of 2, reaching 8, and the sphere goes to x = -4 with radius 2, reaching -6.
  const std::vector<BoundsCase> cases = {
      {"box",
       built(Collider::cuboid({1, 0.5f, 2}).scaled(f)),
       {},
       kIdentity,
       {-2, -1.5f, -8},
       {2, 1.5f, 8}},
      {"box mirrored",
       built(Collider::cuboid({1, 1, 1}).scaled({-2, 2, 2})),
       {},
       kIdentity,
       {-2, -2, -2},
       {2, 2, 2}},
      {"sphere takes the largest",
       built(Collider::sphere(1).scaled(f)),
       {},
       kIdentity,
       {-4, -4, -4},
       {4, 4, 4}},
      {"capsule",
       built(Collider::capsule(0.3f, 0.6f).scaled(f)),
       {},
       kIdentity,
       {-1.2f, -3, -1.2f},
       {1.2f, 3, 1.2f}},
      {"cylinder",
       built(Collider::cylinder(0.5f, 1.5f).scaled(f)),
       {},
       kIdentity,
       {-2, -4.5f, -2},
       {2, 4.5f, 2}},
      {"hull",
       built(built(Collider::convex_hull(corners)).scaled(f)),
       {},
       kIdentity,
       {-2, 0, -8},
       {2, 9, 8}},
      {"mesh",
       built(built(Collider::trimesh({{0, 0, 0}, {4, 0, 0}, {0, 2, 3}}, {{{0, 1, 2}}})).scaled(f)),
       {},
       kIdentity,
       {0, 0, 0},
       {8, 6, 12}},
      {"compound parts move and grow",
       built(built(Collider::compound({{{3, 0, 0}, about_y(90), Collider::cuboid({2, 1, 1})},
                                       {{-2, 0, 0}, kIdentity, Collider::sphere(1)}}))
                 .scaled(glm::vec3(2))),
       {},
       kIdentity,
       {-6, -2, -4},
       {8, 2, 4}},
  };
  // Hulls are shrunk by their skin's width with a small error, which grows with their size.
  expect_bounds(cases, 2e-3f);
  // A plane's normal takes the inverse scale: x + y = 0 stretched twice along Y is 2x + y = 0.
  const auto plane = built(Collider::half_space({1, 1, 0}).scaled({1, 2, 1}));
  // Dividing (1, 1, 0) by the scale gives (1, 0.5, 0), which normalized is (2, 1, 0) / sqrt(5).
  // Multiplying instead would swap the two values.
  const glm::vec3 normal = std::get<engine::physics::shape::HalfSpace>(plane.shape()).normal;
  EXPECT_NEAR(normal.x, 2 / std::sqrt(5.0f), 1e-5f);
  EXPECT_NEAR(normal.y, 1 / std::sqrt(5.0f), 1e-5f);

  const Collider box = Collider::cuboid({1, 1, 1});
  // A scale of one must give a shape that still compares equal to the original.
  EXPECT_TRUE(built(box.scaled(glm::vec3(1))).same_shape(box));
  // A zero factor would flatten the shape, and NaN or infinity leaves no usable size; scaled
  // reports these as errors instead of returning a collider.
  for (glm::vec3 unusable : {glm::vec3(0, 1, 1), glm::vec3(kNaN, 1, 1), glm::vec3(1, INFINITY, 1)})
    EXPECT_FALSE(box.scaled(unusable).has_value()) << unusable.x << " " << unusable.y;
  // The factor itself is finite here, but the scaled corners land too far out, so the hull's data
  // has to be checked again after scaling.
  EXPECT_FALSE(built(Collider::convex_hull(corners)).scaled(glm::vec3(1e30f)).has_value());
}

TEST(Collider, HullKeepsOnlyItsCorners) {
  // Four corners of a tetrahedron, a point inside it (0.1 + 0.1 + 0.1 is below 1, the slanted
  // face) and a repeat of the origin. The last two must go, which leaves 4.
  const std::vector<glm::vec3> points = {{0, 0, 0}, {1, 0, 0},          {0, 1, 0},
                                         {0, 0, 1}, {0.1f, 0.1f, 0.1f}, {0, 0, 0}};
  auto hull = built(Collider::convex_hull(points));
  EXPECT_EQ(std::get<engine::physics::shape::ConvexHull>(hull.shape()).points.size(), 4u);
}

TEST(Collider, UnusableDataIsRefusedWithAReason) {
  using Points = std::vector<glm::vec3>;
  using Triangles = std::vector<std::array<std::uint32_t, 3>>;
  // Three vertices, so 3 is the first index out of range.
  const Points triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // Holds the outcome itself, so the factories run while the table is being built and the loop
  // merely inspects the results.
  struct Case {
    const char* name;
    std::expected<Collider, std::string> result;
  };
  // Points on one line are refused, whereas the flat hull in the bounds test is accepted: a hull
  // needs an area but not a volume. Triangles that repeat an index have no area, and a mesh made
  // up of those alone counts as empty. A compound also checks its parts, so a sphere of radius -1
  // surfaces as the compound's error.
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
    // Fatal, because reading error() on a result that holds a value is undefined behaviour.
    ASSERT_FALSE(c.result.has_value()) << c.name;
    EXPECT_FALSE(c.result.error().empty()) << c.name;
  }
}

TEST(Collider, PrimitiveSizesAreCheckedBeforeUse) {
  // The flag says whether the size is usable. Zero is accepted for a radius or a box extent, while
  // negative, NaN, infinite and very large sizes are not, nor is a plane without a direction.
  const std::vector<std::pair<Collider, bool>> cases = {
      {Collider::sphere(0.5f), true},           {Collider::sphere(0), true},
      {Collider::cuboid({1, 0, 1}), true},      {Collider::sphere(-1), false},
      {Collider::sphere(kNaN), false},          {Collider::cuboid({1, INFINITY, 1}), false},
      {Collider::capsule(0.3f, 1e9f), false},   {Collider::cylinder(-0.1f, 1), false},
      {Collider::half_space({0, 0, 0}), false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // defect() is empty for a usable shape, hence the negation.
    EXPECT_EQ(!cases[i].first.defect().has_value(), cases[i].second) << "case " << i;
  }
}

}  // namespace
