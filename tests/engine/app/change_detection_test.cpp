/*
 * Checks when a system counts a component or resource as added, changed or removed. Test systems
 * append what they see in each frame to vectors owned by the test, which are then compared with
 * hand-worked timelines. The timelines depend on order: systems added to one schedule here run in
 * the order of registration, so a write by a later system reaches an earlier one a frame late.
 * Pointers to the vectors pass through per-system local storage, which has to be set before the
 * shared function reads it.
 */
#include <gtest/gtest.h>

#include "tests/support/harness/harness.hpp"

namespace {

using engine::Entity;
using engine::World;

struct Health {
  int value = 0;
  friend bool operator==(const Health&, const Health&) = default;
};
struct Score {
  int value = 0;
};

// What one observing system saw in each frame.
struct Seen {
  std::vector<int> added;
  std::vector<int> changed;
  std::vector<bool> score_changed;
};

// Two observers registered from the same function: each has its own change reference.
void observe(World& world) {
  // The wrapping lambda stores the pointer in the same system's local slot just before this call,
  // so each observer fills its own Seen.
  auto& seen = world.local<Seen*>();
  int added = 0, changed = 0;
  for (auto [health] : world.query<const Health, engine::Added<Health>>()) ++added, (void)health;
  for (auto [health] : world.query<const Health, engine::Changed<Health>>()) ++changed, (void)health;
  if (!seen) return;
  seen->added.push_back(added);
  seen->changed.push_back(changed);
  seen->score_changed.push_back(world.is_resource_changed<Score>());
}

TEST(ChangeDetection, EachSystemSeesAChangeOnceAgainstItsOwnLastRun) {
  auto app = test::headless_app();
  Seen first, second;
  Entity target = app.world().spawn(Health{10});
  app.world().insert_resource(Score{});
  app.add_systems(engine::Update,
                  engine::system([&](World& world) { world.local<Seen*>() = &first; observe(world); },
                                 "first observer"));
  app.add_systems(engine::Update,
                  engine::system([&](World& world) { world.local<Seen*>() = &second; observe(world); },
                                 "second observer"));
  int frame = 0;
  app.add_systems(engine::Update, engine::system(
                                      [&](World& world) {
                                        ++frame;
                                        if (frame == 2) world.get_mut<Health>(target)->value = 5;
                                        // The value is already 5 from frame 2, so the comparison
                                        // finds it equal and the observers report nothing in frame
                                        // 4.
                                        if (frame == 3) world.get_mut<Health>(target).set_if_neq(Health{5});
                                        // Writing through the handle marks the resource, while
                                        // read() in frame 5 uses the same kind of mutable handle
                                        // and leaves it unmarked. The observers ran earlier in the
                                        // frame, so score_changed is true in frame 5 and false in
                                        // frame 6.
                                        if (frame == 4) world.resource_mut<Score>()->value = 1;
                                        if (frame == 5) (void)world.resource_mut<Score>().read();
                                      },
                                      "writer"));
  app.update_frames(6);

  // Frame 1: spawned before the first run (added and changed). Frame 2's write comes after
  // the observers ran, so they see it in frame 3. set_if_neq with an equal value is no change.
  std::vector<int> added{1, 0, 0, 0, 0, 0};
  std::vector<int> changed{1, 0, 1, 0, 0, 0};
  std::vector<bool> score{true, false, false, false, true, false};
  for (const Seen* seen : {&first, &second}) {
    EXPECT_EQ(seen->added, added);
    EXPECT_EQ(seen->changed, changed);
    EXPECT_EQ(seen->score_changed, score);
  }
}

TEST(ChangeDetection, CommandsAppliedAfterASystemAreNewToItNextFrame) {
  auto app = test::headless_app();
  std::vector<int> added_seen;
  app.add_systems(engine::Update, engine::system(
                                      [&](World& world) {
                                        added_seen.push_back(static_cast<int>(
                                            world.query<engine::Added<Health>>().count()));
                                        // The push above has already run, so size 1 means the
                                        // first frame. The spawn is queued and applied after this
                                        // system, which gives the counts 0, 1, 0.
                                        if (added_seen.size() == 1) world.commands().spawn(Health{});
                                      },
                                      "spawner"));
  app.update_frames(3);
  EXPECT_EQ(added_seen, (std::vector{0, 1, 0}));
}

TEST(ChangeDetection, AChangeMadeBetweenFramesIsNewToEverySystem) {
  auto app = test::headless_app();
  Entity target = app.world().spawn(Health{1});
  std::vector<size_t> seen;
  app.add_systems(engine::Last, engine::system([&](World& world) {
    seen.push_back(world.query<engine::Changed<Health>>().count());
  }, "last system"));
  app.update();
  // The count in frame 1 comes from the spawn. This write falls between the system's first and
  // second runs, so frame 2 counts it and frame 3 finds nothing new.
  app.world().get_mut<Health>(target)->value = 2;
  app.update();
  app.update();
  EXPECT_EQ(seen, (std::vector<size_t>{1, 1, 0}));
}

}  // namespace

// What one reader of removals saw in each frame, as entity indices.
void read_removed(World& world) {
  auto& seen = *world.local<std::vector<std::vector<uint32_t>>*>();
  // A row is opened even when nothing was removed, so that row positions keep matching frames.
  seen.emplace_back();
  for (Entity entity : world.removed<Health>()) seen.back().push_back(entity.index);
}

TEST(RemovedComponents, EveryReaderSeesEachRemovalOnceAndDespawnsCount) {
  auto app = test::headless_app();
  Entity kept = app.world().spawn(Health{}, Score{});
  Entity despawned = app.world().spawn(Health{});
  Entity untouched = app.world().spawn(Health{});
  std::vector<std::vector<uint32_t>> early, late;
  auto reader = [](std::vector<std::vector<uint32_t>>* into) {
    return engine::system(
        [into](World& world) {
          world.local<std::vector<std::vector<uint32_t>>*>() = into;
          read_removed(world);
        },
        "removal reader");
  };
  app.add_systems(engine::PreUpdate, reader(&early));
  int frame = 0;
  app.add_systems(engine::Update, engine::system(
                                      [&](World& world) {
                                        ++frame;
                                        // Commands queued in Update are applied before Last, so
                                        // the late reader gets this removal in frame 1. The early
                                        // reader in PreUpdate has already run by then and gets it
                                        // in frame 2.
                                        if (frame == 1)
                                          world.commands().entity(kept).remove<Health>();
                                        if (frame == 2)
                                          world.commands().entity(despawned).despawn();
                                      },
                                      "remover"));
  app.add_systems(engine::Last, reader(&late));
  app.update_frames(3);
  app.world().remove<Health>(untouched);  // between frames
  app.update_frames(3);

  using Frames = std::vector<std::vector<uint32_t>>;
  EXPECT_EQ(late, (Frames{{kept.index}, {despawned.index}, {}, {untouched.index}, {}, {}}));
  EXPECT_EQ(early, (Frames{{}, {kept.index}, {despawned.index}, {untouched.index}, {}, {}}));
  // Removing Health leaves the entity and its other component in place.
  EXPECT_TRUE(app.world().has<Score>(kept));
}
