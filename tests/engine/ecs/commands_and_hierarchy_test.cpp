/*
 * Checks the world's queued commands and its parent and child links. Commands wait until flush()
 * applies them in the order they were given, while calls on the world itself, such as set_parent
 * and despawn, take effect at once. The tests mix the two, so what a check sees depends on which
 * side of a flush it stands.
 */
#include <gtest/gtest.h>

#include "engine/ecs/world.hpp"
#include "engine/log/log.hpp"

namespace {

using engine::Children;
using engine::ChildOf;
using engine::Entity;
using engine::World;

struct Tag {
  int value = 0;
};
// Serves as a component and as a resource in the same test; the two are stored apart, so the
// entity keeps 9 while the resource is 5.
struct Counter {
  int value = 0;
};

TEST(Commands, SpawnReservesTheIdAtOnceAndAddsComponentsAtTheSyncPoint) {
  World world;
  Entity entity = world.commands().spawn(Tag{4}).id();
  EXPECT_TRUE(world.is_alive(entity));
  EXPECT_FALSE(world.has<Tag>(entity));
  world.flush();
  ASSERT_TRUE(world.has<Tag>(entity));
  EXPECT_EQ(world.get<Tag>(entity)->value, 4);
}

TEST(Commands, EveryKindIsAppliedInOrder) {
  World world;
  Entity keep = world.spawn(Tag{1});
  Entity gone = world.spawn(Tag{2});
  auto& commands = world.commands();
  commands.entity(keep).insert(Counter{9}).remove<Tag>();
  commands.entity(gone).despawn();
  commands.insert_resource(Counter{5});
  commands.init_resource<Counter>();  // already queued: keeps 5
  world.flush();
  EXPECT_FALSE(world.has<Tag>(keep));
  EXPECT_EQ(world.get<Counter>(keep)->value, 9);
  EXPECT_FALSE(world.is_alive(gone));
  EXPECT_EQ(world.resource<Counter>().value, 5);
  commands.remove_resource<Counter>();
  world.flush();
  EXPECT_FALSE(world.contains_resource<Counter>());
}

TEST(Commands, DespawningAMissingEntityIsHarmless) {
  World world;
  Entity entity = world.spawn();
  world.despawn(entity);
  // The entity is already gone when these apply. A count of zero afterwards shows that the insert
  // did not bring it back.
  world.commands().entity(entity).despawn().insert(Tag{});
  world.flush();
  EXPECT_EQ(world.entity_count(), 0u);
}

TEST(Commands, TryInsertSkipsAnEntityDespawnedBeforeItAppliesAndInsertSaysSo) {
  World world;
  Entity kept = world.spawn();
  Entity gone = world.spawn();
  // Has to exist before the flush, since the message about a missing entity is logged when a
  // command applies, not when it is queued.
  engine::log::Capture capture;
  world.commands().entity(gone).despawn();
  // Queued while the entity is still alive; by the time it applies, the despawn before it has run.
  world.commands().entity(gone).try_insert(Tag{1});
  world.commands().entity(kept).try_insert(Tag{2});
  world.flush();
  EXPECT_EQ(world.get<Tag>(kept)->value, 2);
  EXPECT_EQ(capture.count("does not exist"), 0u);

  world.commands().entity(gone).insert(Tag{3});
  world.flush();
  EXPECT_EQ(capture.count("does not exist"), 1u);
}

TEST(Hierarchy, ParentAndChildrenStayInStep) {
  World world;
  Entity parent = world.spawn();
  Entity a = world.spawn();
  Entity b = world.spawn();
  world.commands().entity(parent).add_child(a).add_child(b);
  world.flush();
  ASSERT_NE(world.get<Children>(parent), nullptr);
  EXPECT_EQ(world.get<Children>(parent)->entities, (std::vector{a, b}));
  EXPECT_EQ(world.get<ChildOf>(a)->parent, parent);

  Entity other = world.spawn();
  ASSERT_TRUE(world.set_parent(a, other));
  EXPECT_EQ(world.get<Children>(parent)->entities, (std::vector{b}));
  EXPECT_EQ(world.get<Children>(other)->entities, (std::vector{a}));

  world.remove_parent(b);
  // b was the last child, so the Children component goes away altogether instead of staying behind
  // empty. Code that reads it must expect null for an entity without children.
  EXPECT_FALSE(world.has<Children>(parent));
  EXPECT_FALSE(world.has<ChildOf>(b));
}

TEST(Hierarchy, CyclesAreRefused) {
  World world;
  Entity root = world.spawn();
  Entity child = world.spawn();
  Entity grandchild = world.spawn();
  world.set_parent(child, root);
  world.set_parent(grandchild, child);
  // root is already above grandchild through child, so this link would close a ring. The last
  // check shows that a refused call leaves no half-made link.
  EXPECT_FALSE(world.set_parent(root, grandchild));
  EXPECT_FALSE(world.set_parent(root, root));
  EXPECT_FALSE(world.has<ChildOf>(root));
}

TEST(Hierarchy, DespawnOrphansChildrenAndRecursiveDespawnTakesTheSubtree) {
  World world;
  Entity root = world.spawn();
  Entity middle = world.spawn();
  Entity leaf = world.spawn(Tag{});
  Entity sibling = world.spawn();
  world.set_parent(middle, root);
  world.set_parent(leaf, middle);
  world.set_parent(sibling, root);

  // A plain despawn takes one entity: the leaf lives on without a parent, and root's list drops
  // the entry.
  world.despawn(middle);
  EXPECT_TRUE(world.is_alive(leaf));
  EXPECT_FALSE(world.has<ChildOf>(leaf));
  EXPECT_EQ(world.get<Children>(root)->entities, (std::vector{sibling}));

  // Puts the leaf two levels below root, so the recursive despawn has to go deeper than root's
  // direct children to reach a count of zero.
  world.set_parent(leaf, sibling);
  world.commands().entity(root).despawn_recursive();
  world.flush();
  EXPECT_EQ(world.entity_count(), 0u);
}

}  // namespace
