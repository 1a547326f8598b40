/*
 * Runs a headless app and checks that local Transforms become world-space GlobalTransforms down a
 * parent chain. Entities are spawned and linked first, and the results are read only after an
 * update has run the propagation. Detaching and change marking are checked on the same path.
 */
#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include "tests/support/harness/harness.hpp"

namespace {

using engine::GlobalTransform;
using engine::Transform;

void expect_near(glm::vec3 actual, glm::vec3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f);
  EXPECT_NEAR(actual.y, expected.y, 1e-4f);
  EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST(TransformPropagation, ChildrenFollowTheirParentInPostUpdate) {
  auto app = test::headless_app();
  auto& world = app.world();
  Transform turned = Transform::from_xyz(10, 0, 0);
  turned.rotation = glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 1, 0));
  auto parent = world.spawn(turned);
  auto child = world.spawn(Transform::from_xyz(0, 0, -2));
  auto grandchild = world.spawn(Transform::from_xyz(0, 1, 0));
  world.set_parent(child, parent);
  world.set_parent(grandchild, child);
  app.update();

  expect_near(world.get<GlobalTransform>(parent)->translation(), {10, 0, 0});
  // A quarter turn about +Y maps -Z to -X.
  expect_near(world.get<GlobalTransform>(child)->translation(), {8, 0, 0});
  // The parent's turn is about Y, so the grandchild's offset along Y passes through unturned: 0 +
  // 1 = 1.
  expect_near(world.get<GlobalTransform>(grandchild)->translation(), {8, 1, 0});

  // Only the root's local placement is edited, so the grandchild's new height of 5 + 1 = 6 has to
  // come through the child.
  world.get_mut<Transform>(parent)->translation.y = 5;
  app.update();
  expect_near(world.get<GlobalTransform>(grandchild)->translation(), {8, 6, 0});
}

TEST(TransformPropagation, DetachingInPlaceKeepsTheWorldPosition) {
  auto app = test::headless_app();
  auto& world = app.world();
  Transform scaled = Transform::from_xyz(1, 2, 3);
  scaled.scale = glm::vec3(2);
  auto parent = world.spawn(scaled);
  auto child = world.spawn(Transform::from_xyz(1, 0, 0));
  world.set_parent(child, parent);
  app.update();

  engine::remove_parent_in_place(world, child);
  app.update();
  EXPECT_FALSE(world.has<engine::ChildOf>(child));
  // The local placement takes over the old world one: 1 + 2 x 1 = 3 along X, and the parent's
  // scale of 2 as well.
  expect_near(world.get<Transform>(child)->translation, {3, 2, 3});
  expect_near(world.get<Transform>(child)->scale, {2, 2, 2});
  expect_near(world.get<GlobalTransform>(child)->translation(), {3, 2, 3});
}

TEST(TransformPropagation, UnchangedPlacementsAreNotMarkedChanged) {
  auto app = test::headless_app();
  auto entity = app.world().spawn(Transform::from_xyz(1, 1, 1));
  std::vector<size_t> changed;
  // Last runs after the propagation in PostUpdate, so each count includes the changes of its own
  // frame.
  app.add_systems(engine::Last, engine::system([&](engine::World& w) {
    changed.push_back(w.query<engine::Changed<GlobalTransform>>().count());
  }, "watch"));
  app.update_frames(3);
  app.world().get_mut<Transform>(entity)->translation.x = 4;
  app.update();
  // One entry per update: the spawn, two idle frames, then the edit.
  EXPECT_EQ(changed, (std::vector<size_t>{1, 0, 0, 1}));
}

}  // namespace
