#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include "tests/engine/physics/physics_app.hpp"

namespace {

using engine::Entity;
using engine::physics::Collider;
using engine::physics::CollisionLayers;
using engine::physics::QueryFilter;
using engine::physics::RigidBody;

void expect_vec(glm::vec3 actual, glm::vec3 expected, float tolerance, const std::string& what) {
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(actual[axis], expected[axis], tolerance) << what << " axis " << axis;
  }
}

// Ground at y 0; a 2x2x2 box on it at x 0; a sphere of radius 1 at x 10, y 1; a box turned 45
// degrees about Y at x 20; a triangle mesh ramp at x 30; each in its own layer bit.
struct Scene {
  test::PhysicsApp app;
  Entity ground, box, sphere, turned, ramp;

  Scene() {
    ground = app.body(RigidBody::Static, Collider::half_space(), {0, 0, 0});
    box = app.body(RigidBody::Static, Collider::cuboid({1, 1, 1}), {0, 1, 0});
    sphere = app.body(RigidBody::Kinematic, Collider::sphere(1), {10, 1, 0});
    turned = app.body(RigidBody::Static, Collider::cuboid({1, 1, 1}), {20, 1, 0},
                      glm::angleAxis(glm::quarter_pi<float>(), glm::vec3(0, 1, 0)));
    auto mesh = Collider::trimesh({{-2, 0, -2}, {2, 4, -2}, {2, 4, 2}, {-2, 0, 2}},
                                  {{{0, 2, 1}}, {{0, 3, 2}}});
    ramp = app.body(RigidBody::Static, *mesh, {30, 0, 0});
    app.world().insert(box, CollisionLayers{0b10, engine::physics::kAllLayers});
    app.step();
  }
  const engine::physics::PhysicsWorld& physics() { return app.physics(); }
};

TEST(RayCasts, HitTheFirstSurfaceWithItsDistanceAndNormal) {
  Scene scene;
  const float r = glm::sqrt(2.0f);
  struct Case {
    const char* name;
    glm::vec3 origin, direction;
    Entity expected;
    float distance;
    glm::vec3 normal;
  };
  const std::vector<Case> cases = {
      {"box top", {0.5f, 10, 0}, {0, -1, 0}, scene.box, 8, {0, 1, 0}},
      {"box side, unnormalised direction", {-5, 1, 0.5f}, {3, 0, 0}, scene.box, 4, {-1, 0, 0}},
      {"ground", {5, 10, 0}, {0, -1, 0}, scene.ground, 10, {0, 1, 0}},
      {"ground at a slant", {5, 3, 0}, {0, -1, 1}, scene.ground, 3 * r, {0, 1, 0}},
      {"sphere", {10, 1, -6}, {0, 0, 1}, scene.sphere, 5, {0, 0, -1}},
      {"turned box face", {15, 1, 0.3f}, {1, 0, 0}, scene.turned, 5.3f - r, {-1 / r, 0, 1 / r}},
      {"ramp", {31, 10, 0}, {0, -1, 0}, scene.ramp, 7, {-1 / r, 1 / r, 0}},
  };
  for (const auto& c : cases) {
    auto hit = scene.physics().cast_ray(c.origin, c.direction, 50, false);
    ASSERT_TRUE(hit) << c.name;
    EXPECT_EQ(hit->entity, c.expected) << c.name;
    EXPECT_NEAR(hit->distance, c.distance, 1e-3f) << c.name;
    expect_vec(hit->normal, c.normal, 1e-3f, c.name);
    expect_vec(hit->point, c.origin + glm::normalize(c.direction) * c.distance, 1e-3f, c.name);
  }
}

TEST(QueryFilters, ExcludeEveryEntityGivenAlsoPastTheInlineOnes) {
  QueryFilter filter;
  for (std::uint32_t i = 0; i < 6; ++i) filter.exclude(Entity{i, 0});
  const QueryFilter copy = filter;
  for (std::uint32_t i = 0; i < 6; ++i) {
    EXPECT_FALSE(filter.accepts(Entity{i, 0}, 1)) << i;
    EXPECT_FALSE(copy.accepts(Entity{i, 0}, 1)) << i;
  }
  EXPECT_TRUE(copy.accepts(Entity{6, 0}, 1));
  EXPECT_TRUE(copy.accepts(Entity{0, 1}, 1));  // a later owner of an excluded index
}

TEST(RayCasts, FiltersLengthAndInsides) {
  Scene scene;
  auto& physics = scene.physics();
  // Excluded: passes through the box to the ground.
  auto through =
      physics.cast_ray({0, 10, 0}, {0, -1, 0}, 50, false, QueryFilter{}.exclude(scene.box));
  ASSERT_TRUE(through);
  EXPECT_EQ(through->entity, scene.ground);
  // The box is in layer bit 1 only: a mask without it skips it.
  auto masked = physics.cast_ray({0, 10, 0}, {0, -1, 0}, 50, false, QueryFilter{0b01});
  ASSERT_TRUE(masked);
  EXPECT_EQ(masked->entity, scene.ground);
  // Too short, or going nowhere.
  EXPECT_FALSE(physics.cast_ray({0, 10, 0}, {0, -1, 0}, 7.9f, false));
  EXPECT_FALSE(physics.cast_ray({0, 10, 0}, {0, 0, 0}, 50, false));
  // From inside the box: a solid ray stops at once, a hollow one leaves it and hits the ground.
  auto solid = physics.cast_ray({0.2f, 1, 0}, {0, -1, 0}, 50, true);
  ASSERT_TRUE(solid);
  EXPECT_EQ(solid->entity, scene.box);
  EXPECT_EQ(solid->distance, 0.0f);
  auto hollow = physics.cast_ray({0.2f, 1, 0}, {0, -1, 0}, 50, false);
  ASSERT_TRUE(hollow);
  EXPECT_EQ(hollow->entity, scene.ground);
  EXPECT_NEAR(hollow->distance, 1.0f, 1e-3f);
  // Inside the sphere and below the ground count as inside; excluded bodies do not.
  EXPECT_EQ(physics.cast_ray({10.5f, 1.5f, 0}, {1, 0, 0}, 50, true)->entity, scene.sphere);
  EXPECT_EQ(physics.cast_ray({5, -1, 0}, {1, 0, 0}, 50, true)->entity, scene.ground);
  EXPECT_FALSE(
      physics.cast_ray({10.5f, 1.5f, 0}, {0, 1, 0}, 50, true, QueryFilter{}.exclude(scene.sphere)));
  // Just outside the box's face is outside.
  auto outside = physics.cast_ray({1.01f, 1, 0}, {1, 0, 0}, 5, true);
  EXPECT_FALSE(outside);
}

TEST(ShapeCasts, StopWhereTheShapeFirstTouches) {
  Scene scene;
  auto& physics = scene.physics();
  const glm::quat upright(1, 0, 0, 0);
  auto capsule = Collider::capsule(0.35f, 0.9f);
  // Down onto the box top (y 2): the capsule's bottom starts at 10 - 1.25.
  auto down = physics.cast_shape(capsule, {0, 10, 0}, upright, {0, -1, 0}, 20);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->entity, scene.box);
  EXPECT_NEAR(down->distance, 10 - 1.25f - 2, 2e-3f);
  expect_vec(down->normal, {0, 1, 0}, 1e-3f, "down normal");
  EXPECT_NEAR(down->point.y, 2.0f, 2e-3f);
  // Sideways into the sphere.
  auto ball = Collider::sphere(0.5f);
  auto side = physics.cast_shape(ball, {4, 1, 0}, upright, {1, 0, 0}, 20);
  ASSERT_TRUE(side);
  EXPECT_EQ(side->entity, scene.sphere);
  EXPECT_NEAR(side->distance, 4.5f, 2e-3f);
  expect_vec(side->normal, {-1, 0, 0}, 1e-3f, "side normal");
  expect_vec(side->point, {9, 1, 0}, 2e-3f, "side point");
  // Down the ramp's slope onto the mesh.
  auto ramp = physics.cast_shape(ball, {31, 10, 0}, upright, {0, -1, 0}, 20);
  ASSERT_TRUE(ramp);
  EXPECT_EQ(ramp->entity, scene.ramp);
  EXPECT_NEAR(ramp->distance, 7 - 0.5f * glm::sqrt(2.0f), 2e-3f);
  // Excluding the box lets the capsule down to the ground.
  auto past = physics.cast_shape(capsule, {0, 10, 0}, upright, {0, -1, 0}, 20,
                                 QueryFilter{}.exclude(scene.box));
  ASSERT_TRUE(past);
  EXPECT_EQ(past->entity, scene.ground);
  EXPECT_NEAR(past->distance, 10 - 1.25f, 2e-3f);
  // A compound casts with every part: its lower sphere reaches the box first.
  auto pair = Collider::compound({{{0, -1, 0}, upright, Collider::sphere(0.5f)},
                                  {{3, 0, 0}, upright, Collider::sphere(0.5f)}});
  auto compound = physics.cast_shape(*pair, {0, 10, 0}, upright, {0, -1, 0}, 20);
  ASSERT_TRUE(compound);
  EXPECT_EQ(compound->entity, scene.box);
  EXPECT_NEAR(compound->distance, 10 - 1 - 0.5f - 2, 2e-3f);
}

TEST(ShapeCasts, OverlapsAtTheStartStopOnlyWhenMovingIn) {
  Scene scene;
  auto& physics = scene.physics();
  const glm::quat upright(1, 0, 0, 0);
  auto ball = Collider::sphere(0.5f);
  // Sunk 0.2 into the box top.
  auto in = physics.cast_shape(ball, {0, 2.3f, 0}, upright, {0, -1, 0}, 5);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->entity, scene.box);
  EXPECT_EQ(in->distance, 0.0f);
  EXPECT_FALSE(physics.cast_shape(ball, {0, 2.3f, 0}, upright, {0, 1, 0}, 5));
}

TEST(ShapeContacts, GiveTheWayOutOfEachOverlap) {
  Scene scene;
  auto& physics = scene.physics();
  // A capsule standing 0.1 deep in the ground and 0.2 into the box's side.
  auto contacts = physics.shape_contacts(Collider::capsule(0.35f, 0.9f), {-1.15f, 1.15f, 0},
                                         glm::quat(1, 0, 0, 0));
  ASSERT_EQ(contacts.size(), 2u);
  std::sort(contacts.begin(), contacts.end(),
            [](const auto& a, const auto& b) { return a.depth < b.depth; });
  EXPECT_EQ(contacts[0].entity, scene.ground);
  EXPECT_NEAR(contacts[0].depth, 0.1f, 2e-3f);
  expect_vec(contacts[0].normal, {0, 1, 0}, 1e-3f, "ground normal");
  EXPECT_EQ(contacts[1].entity, scene.box);
  EXPECT_NEAR(contacts[1].depth, 0.2f, 2e-3f);
  expect_vec(contacts[1].normal, {-1, 0, 0}, 1e-3f, "box normal");
  EXPECT_TRUE(physics
                  .shape_contacts(Collider::capsule(0.35f, 0.9f), {-1.15f, 1.15f, 0},
                                  glm::quat(1, 0, 0, 0),
                                  QueryFilter{}.exclude(scene.box).exclude(scene.ground))
                  .empty());
}

TEST(DebugLines, OutlineEveryCollider) {
  test::PhysicsApp app;
  app.body(RigidBody::Static, Collider::cuboid({1, 2, 3}), {10, 0, 0});
  app.step();
  auto lines = app.physics().debug_lines();
  ASSERT_EQ(lines.size(), 12u);
  for (const auto& line : lines) {
    for (glm::vec3 end : {line.start, line.end}) {
      EXPECT_NEAR(std::abs(end.x - 10), 1.0f, 1e-4f);
      EXPECT_NEAR(std::abs(end.y), 2.0f, 1e-4f);
      EXPECT_NEAR(std::abs(end.z), 3.0f, 1e-4f);
    }
    EXPECT_EQ(line.color, glm::vec4(0.3f, 0.9f, 0.3f, 1.0f));
  }
}

}  // namespace
