// Seats against the scripted server: the server seats players on world objects, moves the seat,
// takes them off again and removes an occupied seat.

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/ecs/hierarchy.hpp"
#include "engine/physics/character_controller.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/components.hpp"
#include "engine/render/visibility.hpp"
#include "engine/transform/transform.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/gameplay/mounting.hpp"
#include "tests/client/game/game_driver.hpp"

namespace {

namespace protocol = quarvel::protocol;
using client::gameplay::mounting::MountedOn;
using engine::Entity;
using engine::input::KeyCode;
using test::GameDriver;

// The player on a plane, a bench ahead and a chair to the side with the bot on it.
constexpr std::string_view kScenario = R"(
0 welcome
0 piece name=Ground shape=plane
0 geometry
0 object id=1 kind=box pos=2,0.5,-3
0 object id=2 kind=box pos=-3,0.5,-3
0 join id=900 name=Bot pos=-3,1,0
0 snapshot spawn=0,1.2575,0
0 joined
0.5 mount player=self object=1 seat=2
0.5 mount player=900 object=2
0.5 mount player=self object=77
1 delta object=1 pos=4,0.5,-3
1.2 delta player=900 pos=9,9,9
1.5 dismount player=self object=1
1.5 dismount player=900 object=2
)";

// The same, but the server removes the occupied bench.
constexpr std::string_view kRemovedSeat = R"(
0 welcome
0 piece name=Ground shape=plane
0 geometry
0 object id=1 kind=box pos=2,0.5,-3
0 snapshot spawn=0,1.2575,0
0 joined
0.5 mount player=self object=1
1 remove id=1
)";

Entity local_player(GameDriver& game) {
  return game.all<protocol::LocalPlayer>().at(0);
}

glm::vec3 world_position(GameDriver& game, Entity entity) {
  return game.world().get<engine::GlobalTransform>(entity)->translation();
}

bool has_physics(GameDriver& game, Entity player) {
  auto& world = game.world();
  return world.has<engine::physics::CharacterController>(player) &&
         world.has<engine::physics::RigidBody>(player) && world.has<engine::physics::Collider>(player);
}

bool model_hidden(GameDriver& game, Entity player) {
  const Entity model = game.world().get<engine::Children>(player)->entities.at(0);
  return *game.world().get<engine::render::Visibility>(model) == engine::render::Visibility::Hidden;
}

// Holds W for half a second: how far the player went.
float walk(GameDriver& game, Entity player) {
  const glm::vec3 from = world_position(game, player);
  game.world().resource_mut<engine::input::ButtonInput<KeyCode>>()->press(KeyCode::KeyW);
  game.frames(30);
  game.world().resource_mut<engine::input::ButtonInput<KeyCode>>()->release(KeyCode::KeyW);
  return glm::distance(from, world_position(game, player));
}

TEST(Seats, TheServerSeatsPlayersMovesTheSeatAndTakesThemOffAgain) {
  GameDriver game(kScenario);
  game.join();
  game.frames(20);
  const Entity me = local_player(game);
  const Entity bot = game.state().player_entities.at(protocol::PlayerId{900});
  const Entity bench = game.state().world_objects.at(protocol::WorldObjectId{1});
  const Entity camera = game.all<client::MainCamera>().at(0);
  // The spawn's capsule.
  const engine::physics::Collider spawned = *game.world().get<engine::physics::Collider>(me);
  ASSERT_TRUE(game.play_until([&] { return game.world().has<MountedOn>(me); }));
  game.frame();

  // Seated: a child of the bench, 0.5 above its origin, without body, capsule or controller,
  // the camera 0.6 above it; the unknown seat 77 changed nothing.
  EXPECT_EQ(game.world().get<MountedOn>(me)->seat, 2);
  EXPECT_EQ(game.world().get<engine::ChildOf>(me)->parent, bench);
  EXPECT_FALSE(game.world().has<engine::physics::CharacterController>(me) ||
               game.world().has<engine::physics::RigidBody>(me) ||
               game.world().has<engine::physics::Collider>(me));
  EXPECT_TRUE(game.world().has<client::gameplay::mounting::StoredCollider>(me));
  EXPECT_EQ(game.world().get<engine::Transform>(me)->translation, glm::vec3(0, 0.5f, 0));
  EXPECT_EQ(world_position(game, camera), glm::vec3(2, 1.6f, -3));
  EXPECT_TRUE(model_hidden(game, bot));

  // The seat moves and the camera rides on it in the same frame; the bot's delta cannot pull it
  // off its chair.
  ASSERT_TRUE(game.play_until([&] { return world_position(game, bench).x == 4.0f; }));
  EXPECT_EQ(world_position(game, camera), glm::vec3(4, 1.6f, -3));
  game.frames(15);
  EXPECT_LT(glm::distance(world_position(game, bot), glm::vec3(-3, 1, -3)), 1e-5f);

  // Off again: where the seat put it, with the spawn's capsule and controller, walking.
  ASSERT_TRUE(game.play_until([&] { return !game.world().has<MountedOn>(me); }));
  game.frame();
  EXPECT_FALSE(game.world().has<engine::ChildOf>(me));
  EXPECT_FALSE(game.world().has<client::gameplay::mounting::StoredCollider>(me));
  ASSERT_TRUE(has_physics(game, me));
  EXPECT_EQ(*game.world().get<engine::physics::RigidBody>(me),
            engine::physics::RigidBody::Kinematic);
  EXPECT_TRUE(model_hidden(game, me));
  EXPECT_FALSE(model_hidden(game, bot));
  EXPECT_GT(walk(game, me), 1.0f);
  const auto bounds = game.world().get<engine::physics::Collider>(me)->aabb();
  EXPECT_EQ(bounds.min, spawned.aabb().min);
  EXPECT_EQ(bounds.max, spawned.aabb().max);
  EXPECT_TRUE(game.state().pending_mounts.empty() && game.state().pending_dismounts.empty());
}

TEST(Seats, RemovingAnOccupiedSeatLeavesThePlayerStandingAndWalking) {
  GameDriver game(kRemovedSeat);
  game.join();
  game.frames(10);
  const Entity me = local_player(game);
  ASSERT_TRUE(game.play_until([&] { return game.world().has<MountedOn>(me); }));
  ASSERT_TRUE(game.play_until([&] { return game.state().world_objects.empty(); }));
  game.frames(2);
  ASSERT_TRUE(game.world().is_alive(me));
  EXPECT_TRUE(game.state().local_player_spawned);
  EXPECT_FALSE(game.world().has<engine::ChildOf>(me));
  EXPECT_TRUE(has_physics(game, me));
  EXPECT_GT(walk(game, me), 1.0f);
}

}  // namespace
