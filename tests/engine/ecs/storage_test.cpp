/*
 * Checks how the world stores components and queued commands: sparse sets beside tables, change
 * marks that survive row moves, and a command queue that takes closures of differing size and
 * alignment. Change checks go through a `SystemContext` passed to `run_as`; what counts as changed
 * or added is measured from that context's previous run, so each run uses up what it saw. Queued
 * commands wait for `flush`, and several tests look at the world both before and after it.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/ecs/world.hpp"

namespace {

using engine::Entity;
using engine::World;

struct Position {
  float x = 0;
};
struct Velocity {
  float dx = 0;
};
struct Label {
  std::string text;
};
// Toggled often: kept in a sparse set.
struct Selected {
  int order = 0;
  // This member on the type itself selects the storage. The other components here have no such
  // member and live in tables.
  static constexpr auto storage = engine::StorageKind::SparseSet;
};

// Reads element 0 of each item, so the query must name `Entity` first. The set makes the
// comparison independent of storage order.
std::set<Entity> collect(auto&& query) {
  std::set<Entity> found;
  for (auto item : query) found.insert(std::get<0>(item));
  return found;
}

TEST(SparseComponents, AnswerEveryKindOfTermAndTogglingMovesNothingElse) {
  World world;
  std::vector<Entity> all;
  for (int i = 0; i < 6; ++i) all.push_back(world.spawn(Position{float(i)}, Label{"n"}));
  Entity velocity_only = world.spawn(Velocity{1});
  // The address stands for the entity's place in its table. It is compared after the sparse insert
  // and again after the sparse removal, and both times it must be the same.
  const Position* before = world.get<Position>(all[2]);
  world.insert(all[2], Selected{1});
  world.insert(all[4], Selected{2});
  // This one is selected but has no position, which tells a query on `Selected` alone from those
  // that also require `Position`.
  world.insert(velocity_only, Selected{3});
  EXPECT_EQ(world.get<Position>(all[2]), before) << "a sparse insert moved the entity's row";

  EXPECT_EQ(collect(world.query<Entity, const Selected>()),
            (std::set{all[2], all[4], velocity_only}));
  EXPECT_EQ(collect(world.query<Entity, const Position, engine::With<Selected>>()),
            (std::set{all[2], all[4]}));
  EXPECT_EQ(collect(world.query<Entity, const Position, engine::Without<Selected>>()),
            (std::set{all[0], all[1], all[3], all[5]}));
  std::map<Entity, int> optional;
  for (auto [entity, position, selected] :
       world.query<Entity, const Position, engine::Opt<const Selected>>()) {
    optional[entity] = selected ? selected->order : 0;
  }
  EXPECT_EQ(optional.size(), 6u);
  EXPECT_EQ(optional[all[4]], 2);
  EXPECT_EQ(optional[all[0]], 0);
  // Writes through a query reach the sparse values as well: the order 2 of `all[4]` becomes 20.
  for (auto [selected] : world.query<Selected>()) selected->order *= 10;
  EXPECT_EQ(world.get<Selected>(all[4])->order, 20);
  auto positioned_and_selected = world.query<const Position, const Selected>();
  ASSERT_TRUE(positioned_and_selected.get(all[2]).has_value());
  EXPECT_FALSE(positioned_and_selected.contains(all[3]));

  // An entity whose sole component is sparse has nothing to keep in a table column, yet queries
  // must still find it, including the bare `Entity` query.
  Entity only_sparse = world.commands().spawn(Selected{4}).id();
  world.flush();
  EXPECT_EQ(collect(world.query<Entity, engine::With<Selected>, engine::Without<Position>>()),
            (std::set{velocity_only, only_sparse}));
  EXPECT_TRUE(collect(world.query<Entity>()).contains(only_sparse));
  world.despawn(only_sparse);

  EXPECT_TRUE(world.remove<Selected>(all[2]));
  EXPECT_EQ(world.get<Position>(all[2]), before);
  world.despawn(all[4]);
  EXPECT_EQ(collect(world.query<Entity, const Selected>()), (std::set{velocity_only}));
}

TEST(Tables, MovingAnEntityKeepsItsValuesAndTicksAndTheOthers) {
  World world;
  engine::SystemContext reader{"reader"};
  // Every call is a new run of `reader` and reports what changed since the call before. An extra
  // call would swallow changes that a later check expects.
  auto changed_positions = [&] {
    std::set<Entity> found;
    world.run_as(reader,
                 [&] { found = collect(world.query<Entity, engine::Changed<Position>>()); });
    return found;
  };
  std::vector<Entity> all;
  for (int i = 0; i < 5; ++i)
    all.push_back(world.spawn(Position{float(i)}, Label{std::to_string(i)}));
  EXPECT_EQ(changed_positions().size(), 5u);

  // Other components come and go: the positions moved between tables but did not change.
  world.insert(all[1], Velocity{2});
  world.remove<Label>(all[3]);
  world.despawn(all[0]);
  EXPECT_EQ(changed_positions(), (std::set<Entity>{}));
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(world.get<Position>(all[i])->x, float(i));
    // `all[3]` had its label removed above, so it alone is expected to have none.
    EXPECT_EQ(world.get<Label>(all[i]) != nullptr, i != 3);
  }
  EXPECT_EQ(world.get<Label>(all[4])->text, "4");
  // Mutable access is what marks the position as changed, so exactly this entity turns up in the
  // next run.
  world.get_mut<Position>(all[1])->x = 10;
  EXPECT_EQ(changed_positions(), (std::set{all[1]}));
}

// A pass that writes rows through a query stamps them as runs; whatever rows it wrote, and
// whatever moves rows afterwards, a later reader sees exactly those rows as changed.
struct WritePattern {
  std::string name;
  // The row number equals the x of the position, as the test spawns row i with x = i.
  std::function<bool(int pass, int row)> writes;  // rows by spawn order
  // Despawns a few entities after the writes, so that remaining rows may change place before the
  // reader looks.
  bool despawn_after = false;
};

// GoogleTest finds this by its name and argument type and uses it to print the parameter, here as
// the pattern's name.
void PrintTo(const WritePattern& pattern, std::ostream* os) {
  *os << pattern.name;
}

class ChangeRuns : public testing::TestWithParam<WritePattern> {};

TEST_P(ChangeRuns, ALaterReaderSeesExactlyTheRowsWritten) {
  // The patterns below use the bounds 100, 150 and 200, so a different count needs those checked
  // too.
  constexpr int kCount = 300;
  World world;
  std::vector<Entity> all;
  for (int i = 0; i < kCount; ++i) all.push_back(world.spawn(Position{float(i)}, Velocity{}));
  engine::SystemContext writer{"writer"}, reader{"reader"};
  // An empty run moves the reader's mark past the spawns. Without it all 300 rows would count as
  // changed and every pattern would look alike.
  world.run_as(reader, [] {});
  for (int pass = 0; pass < 2; ++pass) {
    // Two passes by two runs of the writer: the second starts over the first one's run.
    world.run_as(writer, [&] {
      for (auto [entity, position] : world.query<Entity, Position>()) {
        // `read()` looks at the value without marking the row as changed; going through `->` here
        // would mark all rows.
        const int i = int(position.read().x);
        // Adding 0 still counts as a write, as the mark comes from the access and not from a
        // comparison of values. It also keeps x equal to the row number, which the second pass
        // relies on.
        if (GetParam().writes(pass, i)) position->x += 0;
        (void)entity;
      }
    });
  }
  std::set<Entity> expected;
  for (int i = 0; i < kCount; ++i) {
    // A row written in either pass is expected, since the reader hasn't run between them.
    if (GetParam().writes(0, i) || GetParam().writes(1, i)) expected.insert(all[i]);
  }
  if (GetParam().despawn_after) {
    // Takes the first, a middle and the last row. Erasing a row that wasn't expected, such as 150
    // when just the rows below 150 were written, has no effect.
    for (int i : {0, 150, kCount - 1}) {
      world.despawn(all[i]);
      expected.erase(all[i]);
    }
  }
  std::set<Entity> seen;
  world.run_as(reader, [&] { seen = collect(world.query<Entity, engine::Changed<Position>>()); });
  EXPECT_EQ(seen, expected);
  // The run before has used up the changes, so a second look without writes in between must find
  // none.
  world.run_as(reader, [&] { seen = collect(world.query<Entity, engine::Changed<Position>>()); });
  EXPECT_TRUE(seen.empty());
}

// The last argument turns each pattern's name into part of the test name, so names must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Ecs, ChangeRuns,
    testing::Values(
        WritePattern{"all", [](int, int) { return true; }},
        WritePattern{"all_then_rows_move", [](int, int) { return true; }, true},
        WritePattern{"every_other", [](int, int i) { return i % 2 == 0; }},
        WritePattern{"first_half_then_rows_move", [](int, int i) { return i < 150; }, true},
        WritePattern{"two_long_runs", [](int, int i) { return i < 100 || i >= 200; }},
        // The second pass writes what the first left out, so no run covers an earlier one.
        WritePattern{"passes_apart",
                     [](int pass, int i) {
                       // Pass 0 writes rows 0 to 99 and 200 to 299, pass 1 writes 100 to 199.
                       // Together they cover all 300 rows.
                       return pass == 0 ? (i < 100 || i >= 200) : i >= 100 && i < 200;
                     }},
        WritePattern{"none", [](int, int) { return false; }}),
    [](const auto& info) { return info.param.name; });

TEST(Commands, QueueAnyNumberAndSizeInOrderAndEndWhatIsNeverApplied) {
  // Lives outside the world's scope, so its use count can show afterwards whether the queued
  // closure was destroyed.
  auto counter = std::make_shared<int>(0);
  {
    World world;
    std::vector<int> order;
    for (int i = 0; i < 5000; ++i) {
      // The captured string gives each command something to destroy, so a closure can't be treated
      // as plain bytes that are simply dropped.
      world.commands().push([i, &order, text = std::string(40, 'x')](World&) {
        order.push_back(i);
        (void)text;
      });
    }
    // One closure of more than 100,000 bytes. Its last byte is set and read back, so a copy that
    // was cut short would show.
    std::array<char, 100'000> big{};
    big[99'999] = 7;
    world.commands().push([big, &order](World&) { order.push_back(big[99'999]); });
    // Asks for 16-byte alignment, which the queue has to honour after closures of quite different
    // sizes.
    struct alignas(16) Wide {
      float lanes[4];
    };
    for (int i = 0; i < 3; ++i) {
      world.commands().push([wide = Wide{{1, 2, 3, float(i)}}, &order](World&) {
        // Read back through volatile: the type lets the compiler assume the alignment.
        volatile std::uintptr_t address = reinterpret_cast<std::uintptr_t>(&wide);
        EXPECT_EQ(address % alignof(Wide), 0u);
        order.push_back(int(wide.lanes[3]));
      });
    }
    world.flush();
    // 5000 small commands, one big one and three aligned ones. The big one therefore writes its 7
    // at index 5000 and the aligned ones follow from 5001.
    ASSERT_EQ(order.size(), 5004u);
    for (int i = 0; i < 5000; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(order[5000], 7);
    EXPECT_EQ(std::vector(order.begin() + 5001, order.end()), (std::vector{0, 1, 2}));

    // Left queued when the world goes: ended, never run.
    world.commands().push([counter](World&) { ++*counter; });
    // One owner is the local variable and the other the waiting closure. After the scope ends the
    // count is back to 1, and the value 0 shows that the closure never ran.
    EXPECT_EQ(counter.use_count(), 2);
  }
  EXPECT_EQ(counter.use_count(), 1);
  EXPECT_EQ(*counter, 0);
}

// Spawns and despawns queued one after another are applied in runs while no hooks are in the
// way; the outcome must be the one of applying them one by one (as with hooks registered).
TEST(Commands, RunsOfSpawnsAndDespawnsEndAsIfAppliedOneByOne) {
  // Everything about a run that must not depend on how the commands were grouped. The defaulted
  // comparison covers every field, so a new field is checked as soon as it is filled in.
  struct Outcome {
    std::vector<std::string> entities;  // each spawned entity and its components, in order
    std::set<Entity> added;
    std::vector<Entity> removed;
    size_t alive = 0;
    bool operator==(const Outcome&) const = default;
  };
  constexpr int kSpawned = 5000;  // queued commands fill several blocks
  // Plays the same script in a fresh world. The hook does nothing itself; registering it is what
  // makes the commands apply one at a time.
  auto play = [](bool with_hooks, std::vector<Entity>& spawned) {
    World world;
    if (with_hooks) world.component_hooks<Position>().on_add([](World&, Entity) {});
    engine::SystemContext reader{"reader"};
    // Nothing has been removed yet, so this first result is thrown away. The read after the second
    // flush is the one that gets compared.
    world.run_as(reader, [&] { (void)world.removed<Position>(); });
    auto& commands = world.commands();
    for (int i = 0; i < kSpawned; ++i) {
      const float at = float(i);
      // Mixes three component sets so that runs of equal spawns keep breaking off. For example 31
      // % 7 is 3 and gives a label, 16 % 11 is 5 and gives a sparse component, and 20 meets
      // neither test and gets a velocity.
      if (i % 7 == 3) {
        spawned.push_back(commands.spawn(Position{at}, Label{std::string(30, 'a' + i % 26)}).id());
      } else if (i % 11 == 5) {
        spawned.push_back(commands.spawn(Selected{i}, Position{at}).id());
      } else {
        spawned.push_back(commands.spawn(Position{at}, Velocity{-at}).id());
      }
    }
    // Takes effect at once although the spawn command for this entity is still queued. The flush
    // must then drop its components instead of reviving it.
    world.despawn(spawned[10]);                 // gone before its components arrive
    world.insert(spawned[20], Label{"early"});  // given a component of its own first
    world.flush();
    Outcome outcome;
    world.run_as(reader,
                 [&] { outcome.added = collect(world.query<Entity, engine::Added<Position>>()); });
    // Queues the despawn of entities 0, 3, 6 and so on up to 4998. The two extra despawns after
    // the loop hit entities that are gone by then and must change nothing.
    for (int i = 0; i < kSpawned; i += 3) commands.entity(spawned[i]).despawn();
    commands.entity(spawned[3]).despawn();   // twice
    commands.entity(spawned[10]).despawn();  // gone already
    world.flush();
    for (Entity entity : spawned) {
      std::string text = world.is_alive(entity) ? "alive" : "gone";
      if (auto* position = world.get<Position>(entity)) text += " p" + std::to_string(position->x);
      if (auto* velocity = world.get<Velocity>(entity)) text += " v" + std::to_string(velocity->dx);
      if (auto* label = world.get<Label>(entity)) text += " l" + label->text;
      if (auto* selected = world.get<Selected>(entity))
        text += " s" + std::to_string(selected->order);
      outcome.entities.push_back(text);
    }
    world.run_as(reader, [&] {
      for (Entity entity : world.removed<Position>()) outcome.removed.push_back(entity);
    });
    outcome.alive = world.entity_count();
    return outcome;
  };
  std::vector<Entity> spawned, spawned_with_hooks;
  const Outcome in_runs = play(false, spawned);
  const Outcome one_by_one = play(true, spawned_with_hooks);
  // Outcomes contain entity handles, so comparing them makes sense only if both worlds handed out
  // the same ones.
  ASSERT_EQ(spawned, spawned_with_hooks);
  EXPECT_EQ(in_runs, one_by_one);

  // The early label is kept next to the position and velocity that the queued spawn brought later.
  EXPECT_EQ(in_runs.entities[20], "alive p20.000000 v-20.000000 learly");
  EXPECT_EQ(in_runs.entities[31], "alive p31.000000 l" + std::string(30, 'f'));
  EXPECT_EQ(in_runs.entities[16], "alive p16.000000 s16");
  EXPECT_EQ(in_runs.entities[10], "gone");
  EXPECT_EQ(in_runs.entities[9], "gone");
  // All but entity 10, which was gone before its position could be added.
  EXPECT_EQ(in_runs.added.size(), size_t(kSpawned - 1));
  EXPECT_FALSE(in_runs.added.contains(spawned[10]));
  // Rounds 5000 / 3 up: 5002 / 3 gives 1667. Entity 10 isn't a multiple of 3, so it isn't counted
  // twice, and 5000 - 1 - 1667 leaves 3332 alive.
  const size_t despawned = (kSpawned + 2) / 3;
  EXPECT_EQ(in_runs.alive, kSpawned - 1 - despawned);
  ASSERT_EQ(in_runs.removed.size(), despawned);
  EXPECT_EQ(in_runs.removed.front(), spawned[0]);
  // The last multiple of 3 below 5000: 4999 - 4999 % 3 is 4998. First and last together check that
  // removals are reported in the order they were queued.
  EXPECT_EQ(in_runs.removed.back(), spawned[kSpawned - 1 - (kSpawned - 1) % 3]);
}

TEST(Commands, ASpawnedEntityWithoutComponentsJoinsTheQueriesAtTheSyncPoint) {
  World world;
  Entity entity = world.commands().spawn().id();
  Entity gone = world.commands().spawn().id();
  // Despawned between being handed out and being applied. The flush must not put it into the
  // queries.
  world.despawn(gone);
  EXPECT_TRUE(world.is_alive(entity));
  world.flush();
  EXPECT_EQ(collect(world.query<Entity>()), (std::set{entity}));
  EXPECT_FALSE(world.is_alive(gone));
}

}  // namespace
