/*
 * Checks when component hooks run, what they see, and how their own changes mix with queued
 * commands. Hooks that record append lines to the `Trace` resource, which the test then compares
 * with the expected sequence, so `Trace` has to be inserted before the first such hook fires.
 * Changes made directly on the world run hooks at once, while queued ones run them at `flush`.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/ecs/world.hpp"

namespace {

using engine::Entity;
using engine::World;

struct Health {
  int value = 0;
};
struct Armor {
  int value = 0;
};
struct Trace {
  std::vector<std::string> steps;
};

// Needs the `Trace` resource to exist, as the result of the lookup is used unchecked.
void step(World& world, std::string text) {
  world.resource_mut<Trace>()->steps.push_back(text);
}
// Returns a reference into the resource, so it shows later steps too and is usable while the
// resource stays in the world.
const std::vector<std::string>& steps(World& world) {
  return world.resource<Trace>().steps;
}

// Records every hook of Health with the value it sees (or "-" without one).
void trace_health_hooks(World& world) {
  auto seen = [](const char* kind) {
    // Captures the pointer, not the text. That works because callers pass string literals, which
    // outlive the registered hook.
    return [kind](World& w, Entity e) {
      const Health* health = w.get<Health>(e);
      step(w, std::string(kind) + " " + (health ? std::to_string(health->value) : "-"));
    };
  };
  world.component_hooks<Health>()
      .on_add(seen("add"))
      .on_insert(seen("insert"))
      .on_remove(seen("remove"));
}

TEST(Hooks, AddInsertAndRemoveRunWithTheValueInPlace) {
  World world;
  world.insert_resource(Trace{});
  trace_health_hooks(world);
  Entity entity = world.spawn(Health{1});
  world.insert(entity, Health{2});  // replaced: no add
  world.insert(entity, Armor{});    // another component: no Health hook
  world.remove<Health>(entity);
  world.remove<Health>(entity);  // nothing left to remove
  world.insert(entity, Health{3});
  // Despawning counts as removal: the hook still reads the 3 and records "remove 3".
  world.despawn(entity);
  EXPECT_EQ(steps(world), (std::vector<std::string>{"add 1", "insert 1", "insert 2", "remove 2",
                                                    "add 3", "insert 3", "remove 3"}));
}

TEST(Hooks, RunAtTheSyncPointAndTheirCommandsComeBeforeLaterCommands) {
  World world;
  world.insert_resource(Trace{});
  world.component_hooks<Health>().on_add([](World& w, Entity e) {
    step(w, "add");
    // Queued from inside a hook while the flush is under way. It must run ahead of the command
    // that was already waiting, which is why that one sees the armor.
    w.commands().push([e](World& inner) {
      step(inner, "hook command");
      inner.insert(e, Armor{7});
    });
  });
  auto& commands = world.commands();
  // The id is known before the spawn is applied, so later commands can capture it. The trace stays
  // empty until the flush.
  Entity entity = commands.spawn(Health{}).id();
  commands.push([entity](World& w) {
    step(w, w.has<Armor>(entity) ? "next sees armor" : "next sees no armor");
  });
  EXPECT_TRUE(steps(world).empty());
  world.flush();
  EXPECT_EQ(steps(world), (std::vector<std::string>{"add", "hook command", "next sees armor"}));
}

TEST(Hooks, AHookMaySpawnAndInsertDirectly) {
  World world;
  struct Shadow {
    Entity of;
  };
  world.component_hooks<Health>()
      .on_add([](World& w, Entity e) {
        // The health value is read out before `insert` runs, so no pointer to it is held while the
        // entity gains a component. With `Health{4}` the armor becomes 40.
        w.insert(e, Armor{w.get<Health>(e)->value * 10});
        w.spawn(Shadow{e});
      })
      .on_remove([](World& w, Entity e) { w.remove<Armor>(e); });
  Entity entity = world.commands().spawn(Health{4}).id();
  world.flush();
  ASSERT_NE(world.get<Armor>(entity), nullptr);
  EXPECT_EQ(world.get<Armor>(entity)->value, 40);
  auto shadow = world.query<const Shadow>().single();
  ASSERT_TRUE(shadow.has_value());
  EXPECT_EQ(std::get<0>(*shadow).of, entity);

  // Nothing here names `Armor`; it goes because the remove hook of `Health` takes it off.
  world.commands().entity(entity).remove<Health>();
  world.flush();
  EXPECT_FALSE(world.has<Armor>(entity));
}

TEST(Hooks, DespawnRunsEveryRemoveHookBeforeAnythingGoes) {
  World world;
  world.insert_resource(Trace{});
  // Each of the two hooks looks for the other component. If one component went before both hooks
  // had run, one of them would record a "no" line.
  world.component_hooks<Health>().on_remove([](World& w, Entity e) {
    step(w, w.has<Armor>(e) ? "health sees armor" : "health sees no armor");
  });
  world.component_hooks<Armor>().on_remove([](World& w, Entity e) {
    step(w, w.has<Health>(e) ? "armor sees health" : "armor sees no health");
  });
  Entity parent = world.spawn();
  Entity entity = world.spawn(Health{}, Armor{});
  world.set_parent(entity, parent);
  world.despawn(entity);
  std::vector<std::string> seen = steps(world);
  // Sorted because the order of the two hooks relative to each other isn't part of what is
  // checked.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"armor sees health", "health sees armor"}));
  // The despawned entity was the parent's sole child, so the parent loses its `Children` component
  // altogether rather than keeping an empty one.
  EXPECT_FALSE(world.has<engine::Children>(parent));
}

}  // namespace
