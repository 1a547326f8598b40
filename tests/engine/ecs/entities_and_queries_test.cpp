/*
 * Exercises entity handles, queries, components and resources through the public calls of `World`.
 * Each test builds its own `World`, so the tests share no state and can run in any order. Direct
 * calls such as `spawn`, `insert` and `despawn` take effect at once here, so the checks follow
 * them without a flush. Query results are compared as sets or sums, which leaves the iteration
 * order free.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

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
struct Frozen {};
struct Name {
  std::string text;
};

TEST(Entities, StaleHandleNeverFindsTheNextOwnerOfItsIndex) {
  World world;
  Entity old = world.spawn(Position{1});
  ASSERT_TRUE(world.despawn(old));
  // The freed index is handed out again straight away, so the two handles share an index and must
  // differ in something else. Every call through `old` below would otherwise reach this new
  // entity.
  Entity reused = world.spawn(Position{2});

  EXPECT_EQ(reused.index, old.index);
  EXPECT_NE(reused, old);
  EXPECT_FALSE(world.is_alive(old));
  EXPECT_EQ(world.get<Position>(old), nullptr);
  EXPECT_FALSE(world.has<Position>(old));
  EXPECT_FALSE(world.despawn(old));
  EXPECT_FALSE(world.query<const Position>().contains(old));
  // Inserting through a dead handle must do nothing. Were the index alone looked at, the velocity
  // would land on `reused`.
  world.insert(old, Velocity{});
  EXPECT_FALSE(world.has<Velocity>(reused));
  ASSERT_NE(world.get<Position>(reused), nullptr);
  EXPECT_EQ(world.get<Position>(reused)->x, 2);
}

// Expects a query whose first term is `Entity`, since it reads element 0 of each item. The set
// drops the order, and it would also hide an entity that was visited twice.
std::set<Entity> collect(auto&& query) {
  std::set<Entity> found;
  for (auto item : query) found.insert(std::get<0>(item));
  return found;
}

TEST(Queries, RequiredFilteredAndOptionalTermsSelectTheRightEntities) {
  World world;
  // The four entities cover both components, both plus the filter component, position alone and
  // velocity alone, so each query below has something to leave out.
  Entity moving = world.spawn(Position{1}, Velocity{1});
  Entity frozen = world.spawn(Position{2}, Velocity{2}, Frozen{});
  Entity still = world.spawn(Position{3});
  Entity only_velocity = world.spawn(Velocity{4});

  EXPECT_EQ(collect(world.query<Entity, const Position, const Velocity>()),
            (std::set{moving, frozen}));
  EXPECT_EQ(collect(world.query<Entity, const Position, engine::Without<Frozen>>()),
            (std::set{moving, still}));
  EXPECT_EQ(collect(world.query<Entity, engine::With<Frozen>>()), (std::set{frozen}));
  EXPECT_EQ(collect(world.query<Entity, engine::With<Name>>()), (std::set<Entity>{}));
  EXPECT_EQ(collect(world.query<Entity>()), (std::set{moving, frozen, still, only_velocity}));

  // An optional term doesn't filter: `still` is visited with a null `velocity`, recorded as -1.
  // `only_velocity` stays out because `Position` is required.
  std::map<Entity, float> optional_velocity;
  for (auto [entity, position, velocity] :
       world.query<Entity, const Position, engine::Opt<const Velocity>>()) {
    optional_velocity[entity] = velocity ? velocity->dx : -1;
  }
  EXPECT_EQ(optional_velocity, (std::map<Entity, float>{{moving, 1}, {frozen, 2}, {still, -1}}));
}

TEST(Queries, WritesThroughTheQueryLandAndIterationSurvivesThem) {
  World world;
  for (int i = 0; i < 100; ++i) world.spawn(Position{float(i)}, Velocity{1});
  int visited = 0;
  for (auto [position, velocity] : world.query<Position, const Velocity>()) {
    // The writable term is reached with `->` and the const one with a dot, so the two bindings
    // aren't interchangeable.
    position->x += velocity.dx;
    ++visited;
  }
  EXPECT_EQ(visited, 100);
  float sum = 0;
  for (auto [position] : world.query<const Position>()) sum += position.x;
  // The start values 0 to 99 add up to 4950 and each of the 100 entities gained 1. Whole numbers
  // this small are exact in a float, so plain equality holds.
  EXPECT_EQ(sum, 4950 + 100);
}

TEST(Queries, SingleReportsNoneOneOrSeveral) {
  World world;
  EXPECT_EQ(world.query<const Position>().single().error(), engine::QuerySingleError::NoEntities);
  Entity first = world.spawn(Position{7});
  auto one = world.query<Entity, const Position>().single();
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(std::get<0>(*one), first);
  EXPECT_EQ(std::get<1>(*one).x, 7);
  world.spawn(Position{8});
  EXPECT_EQ(world.query<const Position>().single().error(),
            engine::QuerySingleError::MultipleEntities);
}

TEST(Queries, GetLooksUpOneEntity) {
  World world;
  Entity a = world.spawn(Position{1}, Velocity{5});
  Entity b = world.spawn(Position{2});
  auto query = world.query<const Position, const Velocity>();
  ASSERT_TRUE(query.get(a).has_value());
  EXPECT_EQ(std::get<1>(*query.get(a)).dx, 5);
  // `b` is alive but lacks `Velocity`, so the lookup is refused just as iteration would skip it.
  EXPECT_FALSE(query.get(b).has_value());
}

TEST(Components, RemovalKeepsTheOtherEntitiesValues) {
  World world;
  std::vector<Entity> entities;
  // Each name holds its own index as text, so a value that ended up with the wrong entity shows in
  // the comparison.
  for (int i = 0; i < 5; ++i) entities.push_back(world.spawn(Name{std::to_string(i)}));
  EXPECT_TRUE(world.remove<Name>(entities[1]));
  EXPECT_FALSE(world.remove<Name>(entities[1]));
  world.despawn(entities[3]);
  for (int i : {0, 2, 4}) EXPECT_EQ(world.get<Name>(entities[i])->text, std::to_string(i));
  EXPECT_EQ(world.query<const Name>().count(), 3u);
}

TEST(Resources, InsertReplacesAndInitKeepsAnExistingValue) {
  World world;
  // Starts the resource at its default value because none exists yet. The second call further down
  // finds the 3 that was inserted and must leave it.
  world.init_resource<Position>();
  EXPECT_EQ(world.resource<Position>().x, 0);
  world.insert_resource(Position{3});
  EXPECT_EQ(world.resource<Position>().x, 3);
  world.init_resource<Position>();
  EXPECT_EQ(world.resource<Position>().x, 3);
  EXPECT_TRUE(world.remove_resource<Position>());
  EXPECT_EQ(world.get_resource<Position>(), nullptr);
  EXPECT_FALSE(world.get_resource_mut<Position>());
}

TEST(ResourcesDeathTest, RequiredResourceThatIsMissingStopsNamingIt) {
  World world;
  // The statement runs in a child process, and the text is matched against what that process
  // writes to stderr before it dies.
  EXPECT_DEATH(world.resource<Velocity>(), "Velocity");
}

}  // namespace
