/*
 * Builds engine colliders from protocol ColliderData and compares their axis-aligned bounds with
 * values worked out by hand. Usable shapes must keep their extents and log nothing; unusable ones
 * must become a box of half extent 0.25 and log one warning. Nested compounds must add up their
 * children's placements. A bad part either falls back in its own place or takes the whole compound
 * with it, depending on what is wrong.
 */
#include <limits>

#include <gtest/gtest.h>

#include "engine/log/log.hpp"
#include "src/physics/build_collider.hpp"

namespace {

using engine::physics::Collider;
using quarvel::physics::build_collider;
using Data = quarvel::protocol::ColliderData;
using quarvel::protocol::Aabb;
using quarvel::protocol::CompoundChild;
using quarvel::protocol::Quat;
using quarvel::protocol::Vec3;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Larger than each bound expected in the tables, so a builder that read this field for another
// shape would fail the comparison.
const Aabb kAnyBounds{{-9, -9, -9}, {9, 9, 9}};  // the bounds field that only Aabb uses
const Quat kIdentity{0, 0, 0, 1};

void expect_bounds(const Collider& collider, glm::vec3 min, glm::vec3 max,
                   const std::string& what) {
  auto box = collider.aabb();
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(box.min[axis], min[axis], 1e-3f) << what << " axis " << axis;
    EXPECT_NEAR(box.max[axis], max[axis], 1e-3f) << what << " axis " << axis;
  }
}

std::vector<Vec3> cube_corners(float half) {
  std::vector<Vec3> corners;
  for (float x : {-half, half})
    for (float y : {-half, half})
      for (float z : {-half, half}) corners.push_back({x, y, z});
  return corners;
}

Data compound(std::vector<CompoundChild> children) {
  return Data{Data::Compound{kAnyBounds, std::move(children)}};
}

TEST(BuildCollider, EachShapeFillsItsBounds) {
  // A quarter turn about Y: x becomes -z.
  const Quat quarter_y{0, 0.70710678f, 0, 0.70710678f};
  struct Case {
    const char* name;
    Data data;
    glm::vec3 min, max;
  };
  // In the compound, the sphere at x = 5 with radius 1 reaches x = 6 and z = -1 to 1; the capsule
  // reaches x = -0.5 and, with 1 + 0.5, y = -1.5 to 1.5. The turn about Y leaves the capsule
  // upright, since that is its long axis.
  const std::vector<Case> cases = {
      {"aabb", Data{Data::Aabb{{{0, 0, 0}, {2, 1, 4}}}}, {0, 0, 0}, {2, 1, 4}},
      {"hull",
       Data{Data::ConvexHull{kAnyBounds, cube_corners(0.5f)}},
       {-0.5f, -0.5f, -0.5f},
       {0.5f, 0.5f, 0.5f}},
      {"mesh",
       Data{Data::TriMesh{kAnyBounds, {{{0, 0, 0}, {3, 0, 0}, {0, 2, -1}}, {{0, 1, 2}}}}},
       {0, 0, -1},
       {3, 2, 0}},
      {"compound",
       compound({{Data{Data::Sphere{{}, 1}}, {5, 0, 0}, kIdentity},
                 {Data{Data::Capsule{kAnyBounds, 0.5f, 1}}, {0, 0, 0}, quarter_y}}),
       {-0.5f, -1.5f, -1},
       {6, 1.5f, 1}},
      {"capsule",
       Data{Data::Capsule{kAnyBounds, 0.3f, 0.6f}},
       {-0.3f, -0.9f, -0.3f},
       {0.3f, 0.9f, 0.3f}},
      {"sphere, centre unused", Data{Data::Sphere{{5, 5, 5}, 1}}, {-1, -1, -1}, {1, 1, 1}},
  };
  // A replaced shape would log a warning, so the empty log afterwards shows that no case went
  // through the fallback.
  engine::log::Capture log;
  for (const auto& c : cases) expect_bounds(build_collider(c.data), c.min, c.max, c.name);
  EXPECT_TRUE(log.lines().empty());
  // The box of an Aabb is a compound of one box, placed at the bounds' centre.
  auto aabb = build_collider(Data{Data::Aabb{{{0, 0, 0}, {2, 1, 4}}}});
  const auto& parts = std::get<engine::physics::shape::Compound>(aabb.shape()).parts;
  ASSERT_EQ(parts.size(), 1u);
  // Halfway between (0, 0, 0) and (2, 1, 4). These values are exact in binary, so they can be
  // compared without a tolerance.
  EXPECT_EQ(parts[0].position, glm::vec3(1, 0.5f, 2));
}

TEST(BuildCollider, UnusableShapesFallBackToTheSmallBoxWithOneWarning) {
  struct Case {
    const char* name;
    Data data;
    const char* warning;
  };
  // The rows for infinity and 1e30 give just the start of the message, which leaves the spelling
  // of those numbers open. The last row shows that an unusable placement costs the whole compound,
  // not just that part.
  const std::vector<Case> cases = {
      {"hull of nothing", Data{Data::ConvexHull{kAnyBounds, {}}},
       "Failed to create convex hull collider, using fallback"},
      {"hull of two points", Data{Data::ConvexHull{kAnyBounds, {{0, 0, 0}, {1, 1, 1}}}},
       "Failed to create convex hull collider, using fallback"},
      {"hull with NaN",
       Data{Data::ConvexHull{kAnyBounds, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, kNaN}}}},
       "Failed to create convex hull collider, using fallback"},
      {"compound of nothing", compound({}), "Empty compound collider, using fallback"},
      {"mesh index outside",
       Data{Data::TriMesh{kAnyBounds, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 7}}}}},
       "Unusable triangle mesh collider (triangle index 7 is outside the 3 vertices), using "
       "fallback"},
      {"mesh of no triangles", Data{Data::TriMesh{kAnyBounds, {{{0, 0, 0}}, {}}}},
       "Unusable triangle mesh collider (mesh of 0 triangles has none with an area), using "
       "fallback"},
      {"inverted aabb", Data{Data::Aabb{{{0, 2, 0}, {1, 1, 1}}}},
       "Unusable box collider (min (0, 2, 0) and max (1, 1, 1) make no box), using fallback"},
      {"aabb of infinity", Data{Data::Aabb{{{0, 0, 0}, {1, INFINITY, 1}}}},
       "Unusable box collider"},
      {"enormous aabb", Data{Data::Aabb{{{0, 0, 0}, {1e30f, 1, 1}}}},
       "Unusable box collider (half extent"},
      {"negative capsule", Data{Data::Capsule{kAnyBounds, -0.3f, 0.6f}},
       "Unusable capsule collider (radius -0.3 is not a usable size), using fallback"},
      {"NaN sphere", Data{Data::Sphere{{}, kNaN}},
       "Unusable sphere collider (radius nan is not a usable size), using fallback"},
      {"compound child at infinity",
       compound({{Data{Data::Sphere{{}, 1}}, {INFINITY, 0, 0}, kIdentity}}),
       "Unusable compound collider (compound part has an unusable placement), using fallback"},
  };
  for (const auto& c : cases) {
    // A fresh capture for each row keeps earlier rows' warnings out of the count.
    engine::log::Capture log;
    expect_bounds(build_collider(c.data), glm::vec3(-0.25f), glm::vec3(0.25f), c.name);
    // ASSERT rather than EXPECT, because the checks below index element 0, which an empty log does
    // not have.
    ASSERT_EQ(log.lines().size(), 1u) << c.name;
    EXPECT_EQ(log.lines()[0].level, engine::log::Level::Warn) << c.name;
    EXPECT_EQ(log.lines()[0].target, "quarvel::physics") << c.name;
    EXPECT_TRUE(log.contains(c.warning)) << c.name << ": " << log.lines()[0].message;
  }
}

TEST(BuildCollider, AnEmptyChildFallsBackInItsPlace) {
  engine::log::Capture log;
  // The empty child becomes the small box and keeps its offset: 3 - 0.25 = 2.75 to 3 + 0.25 =
  // 3.25. The outer compound survives and adds no second warning.
  auto collider = build_collider(compound({{compound({}), {3, 0, 0}, kIdentity}}));
  EXPECT_EQ(log.count("Empty compound collider, using fallback"), 1u);
  EXPECT_EQ(log.lines().size(), 1u);
  const auto& parts = std::get<engine::physics::shape::Compound>(collider.shape()).parts;
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].position, glm::vec3(3, 0, 0));
  expect_bounds(collider, {2.75f, -0.25f, -0.25f}, {3.25f, 0.25f, 0.25f}, "child");
}

TEST(BuildCollider, NestsAsDeepAsTheProtocolAllows) {
  // Every level moves its child one unit along X.
  Data data{Data::Sphere{{}, 0.5f}};
  // Starts at 1 because the sphere is already a level. With a limit of 4, three compounds would go
  // round it and its centre would end at x = 3.
  for (int level = 1; level < quarvel::protocol::kMaxColliderDepth; ++level) {
    data = compound({{data, {1, 0, 0}, kIdentity}});
  }
  float x = quarvel::protocol::kMaxColliderDepth - 1;
  expect_bounds(build_collider(data), {x - 0.5f, -0.5f, -0.5f}, {x + 0.5f, 0.5f, 0.5f}, "deep");
}

}  // namespace
