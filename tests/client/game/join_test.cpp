#include <gtest/gtest.h>

#include "engine/ecs/name.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/render/lights.hpp"
#include "engine/render/visibility.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/components.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/gameplay/physgun_state.hpp"
#include "src/bin/client/gameplay/player.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "src/bin/client/rendering/fog_machine_fog.hpp"
#include "src/bin/client/ui/chat/chat_state.hpp"
#include "src/bin/client/ui/hud/disconnect_screen.hpp"
#include "src/bin/client/ui/hud/hud.hpp"
#include "src/world/markers.hpp"
#include "tests/client/game/game_driver.hpp"

namespace {

namespace protocol = quarvel::protocol;
using client::AppState;
using protocol::PlayerId;
using protocol::WorldObjectId;
using test::GameDriver;

// Seconds after the join, as frames (with a few frames for the way over loopback).
int frames_until(double seconds, double already) {
  return static_cast<int>((seconds - already) * 60.0) + 3;
}

constexpr std::string_view kScenario = R"(
0 welcome tick=100 version=test-1
0 piece name=Ground shape=plane
0 light kind=point name=Lamp pos=0,3,0
0 geometry
0 object id=1 kind=box pos=1,0.5,0
0 object id=2 kind=poster pos=0,2,-5 url=http://127.0.0.1:1/p.png
0 join id=900 name=Bot pos=0,1,0
0 snapshot spawn=0,1.25,4
0 joined
0.5 delta tick=110 player=900 pos=2,1,2 yaw=1.5
1.0 delta tick=105 player=900 pos=9,9,9
1.5 spawn id=3 kind=fog pos=3,0,3
1.5 delta object=2 pos=0,3,-5
2.0 remove id=1
2.5 say text="for everyone"
2.5 say text="for me" target=self
2.5 say text="for someone else" target=900
2.5 chat from=900 text=hello
3.0 pings self:12 900:40
3.0 focus id=900 focused=false
3.5 shutdown reason=maintenance
4.0 disconnect
)";

glm::vec3 position(GameDriver& game, engine::Entity entity) {
  return game.world().get<engine::Transform>(entity)->translation;
}

std::vector<std::string> chat_lines(GameDriver& game) {
  std::vector<std::string> lines;
  for (const auto& m : game.world().resource<client::ui::chat::ChatState>().messages)
    lines.push_back(m.sender.empty() ? m.text : m.sender + ": " + m.text);
  return lines;
}

std::string text_of(GameDriver& game, engine::Entity entity) {
  return game.world().get<engine::ui::Text>(entity)->value;
}

TEST(JoinAGame, TheScenarioPlaysOutInTheWorld) {
  GameDriver game(kScenario);
  game.join("Ann");
  game.frames(3);
  const auto& state = game.state();
  const PlayerId me = *state.local_player_id;
  EXPECT_EQ(state.server_version, "test-1");
  EXPECT_TRUE(state.world_geometry_received);
  EXPECT_EQ(game.all<quarvel::world::WorldGeometry>().size(), 1u);
  EXPECT_EQ(game.all<quarvel::world::WorldLight>().size(), 1u);
  EXPECT_EQ(text_of(game, game.all<client::ui::hud::VersionText>().at(0)),
            "Client: unknown | Server: test-1");
  EXPECT_EQ(text_of(game, game.all<client::ui::hud::StatusText>().at(0)), "");

  // The snapshot: this client at its spawn point, the scripted player, both objects.
  auto local = game.all<protocol::LocalPlayer>();
  ASSERT_EQ(local.size(), 1u);
  // On the ground, which the character controller keeps a skin's width (7.5 mm) below it.
  EXPECT_LT(glm::distance(position(game, local[0]), glm::vec3(0, 1.25f, 4)), 0.01f);
  EXPECT_EQ(*game.world().get<PlayerId>(local[0]), me);
  // The camera starts at the player's eye.
  EXPECT_LT(
      glm::distance(position(game, game.all<client::MainCamera>().at(0)), glm::vec3(0, 1.7f, 4)),
      0.01f);
  auto bot = state.player_entities.at(PlayerId{900});
  EXPECT_EQ(position(game, bot), glm::vec3(0, 10, 0));  // until its first delta
  // Both players wear the model, 1.8 tall with its feet 0.9 below the player's origin; only the
  // local player's is hidden.
  for (auto [player, hidden] : {std::pair{bot, false}, std::pair{local[0], true}}) {
    const auto* children = game.world().get<engine::Children>(player);
    ASSERT_TRUE(children && children->size() == 1);
    engine::Entity model = (*children)[0];
    EXPECT_TRUE(game.world().has<client::gameplay::player::PlayerModelMarker>(model));
    const auto& transform = *game.world().get<engine::Transform>(model);
    EXPECT_FLOAT_EQ(transform.scale.y, 1.8f);
    EXPECT_FLOAT_EQ(transform.translation.y, 0.0f);
    EXPECT_EQ(
        *game.world().get<engine::render::Visibility>(model) == engine::render::Visibility::Hidden,
        hidden);
  }
  EXPECT_EQ(game.all<client::net::ServerWorldObject>().size(), 2u);
  EXPECT_EQ(chat_lines(game),
            (std::vector<std::string>{"Bot joined the game", "Ann joined the game"}));

  // A delta moves the player; an older one that arrives later does not.
  game.frames(frames_until(0.5, 0.1));
  EXPECT_EQ(position(game, bot), glm::vec3(2, 1, 2));
  EXPECT_EQ(game.world().get<client::gameplay::player::PlayerYaw>(bot)->value, 1.5f);
  game.frames(frames_until(1.0, 0.5));
  EXPECT_EQ(position(game, bot), glm::vec3(2, 1, 2));
  EXPECT_EQ(state.server_tick, 110u);

  // A spawn and a removal; an object delta.
  game.frames(frames_until(1.5, 1.0));
  EXPECT_EQ(game.all<client::rendering::fog_machine::FogMachineFog>().size(), 1u);
  EXPECT_EQ(position(game, state.world_objects.at(WorldObjectId{2})), glm::vec3(0, 3, -5));
  game.frames(frames_until(2.0, 1.5));
  EXPECT_FALSE(state.world_objects.contains(WorldObjectId{1}));
  EXPECT_EQ(game.all<client::net::ServerWorldObject>().size(), 2u);

  // Chat: every script line the server sends this client, whatever player it names.
  game.frames(frames_until(2.5, 2.0));
  auto lines = chat_lines(game);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
            (std::vector<std::string>{"for everyone", "for me", "for someone else", "Bot: hello"}));

  game.frames(frames_until(3.0, 2.5));
  EXPECT_EQ(state.player_pings.at(me), 12u);
  EXPECT_EQ(state.player_pings.at(PlayerId{900}), 40u);
  EXPECT_FALSE(state.player_focus.at(PlayerId{900}));

  game.frames(frames_until(3.5, 3.0));
  EXPECT_EQ(state.status_text, "Server shutdown: maintenance");
  game.frames(frames_until(4.0, 3.5));
  EXPECT_EQ(state.status_text, "Disconnected from server");
  EXPECT_FALSE(state.local_player_id.has_value());
  EXPECT_FALSE(state.join_request_sent);
  game.frame();
  EXPECT_EQ(text_of(game, game.all<client::ui::hud::StatusText>().at(0)),
            "Disconnected from server");
}

TEST(JoinAGame, LeavingAndJoiningAgainStartsClean) {
  GameDriver game(kScenario);
  game.join("Ann");
  game.frames(frames_until(2.5, 0));
  const PlayerId first_id = *game.state().local_player_id;
  game.world().resource_mut<client::ClientState>()->pending_mounts.push_back({});
  game.world().resource_mut<client::ClientState>()->forced_cigarette_actions.push_back({});

  game.leave();
  ASSERT_EQ(game.app_state(), AppState::MainMenu);
  const auto& state = game.state();
  EXPECT_EQ(state.status_text, "Disconnected");
  EXPECT_TRUE(state.player_entities.empty() && state.player_names.empty() &&
              state.player_focus.empty() && state.player_pings.empty() &&
              state.world_objects.empty() && state.pending_mounts.empty() &&
              state.forced_cigarette_actions.empty());
  EXPECT_FALSE(state.world_geometry_received || state.local_player_spawned);
  EXPECT_TRUE(game.world().resource<client::ui::chat::ChatState>().messages.empty());
  for (auto size : {game.all<client::MainCamera>().size(), game.all<protocol::LocalPlayer>().size(),
                    game.all<protocol::RemotePlayer>().size(),
                    game.all<client::net::ServerWorldObject>().size(),
                    game.all<client::gameplay::player::Nametag>().size(),
                    game.all<client::gameplay::physgun::Crosshair>().size(),
                    game.all<client::ui::hud::StatusText>().size(),
                    game.all<quarvel::world::WorldGeometry>().size(),
                    game.all<quarvel::world::WorldLight>().size()})
    EXPECT_EQ(size, 0u);
  // The server heard of it at once.
  game.frames(2);
  EXPECT_FALSE(game.server.player_of(42).has_value());

  game.join("Ann");
  game.frames(3);
  EXPECT_NE(*game.state().local_player_id, first_id);
  EXPECT_EQ(game.all<client::MainCamera>().size(), 1u);
  EXPECT_EQ(game.all<client::gameplay::physgun::Crosshair>().size(), 1u);
  EXPECT_EQ(game.all<protocol::LocalPlayer>().size(), 1u);
  EXPECT_EQ(game.all<protocol::RemotePlayer>().size(), 1u);
  EXPECT_EQ(game.all<client::gameplay::player::Nametag>().size(), 1u);
  EXPECT_EQ(game.all<client::net::ServerWorldObject>().size(), 2u);
  EXPECT_EQ(game.all<client::ui::hud::VersionText>().size(), 1u);
  EXPECT_EQ(game.all<quarvel::world::WorldGeometry>().size(), 1u);
  EXPECT_EQ(game.all<quarvel::world::WorldLight>().size(), 1u);
  EXPECT_EQ(chat_lines(game),
            (std::vector<std::string>{"Bot joined the game", "Ann joined the game"}));
}

// A short game that the server ends: it announces its shutdown and drops the connection.
constexpr std::string_view kEndingGame = R"(
0 welcome
0 piece name=Ground shape=plane
0 light kind=directional name=Sun dir=0,-1,-1
0 light kind=point name=Lamp pos=0,3,0
0 geometry
0 object id=1 kind=box pos=1,0.5,0
0 join id=900 name=Bot pos=0,1,0
0 snapshot spawn=0,1.25,4
0 joined
0.5 pings self:12 900:40
0.5 focus id=900 focused=false
1.0 shutdown reason=maintenance
1.0 disconnect
)";

// Every light in the world, whoever spawned it.
std::size_t lights(GameDriver& game) {
  return game.all<engine::render::PointLight>().size() +
         game.all<engine::render::SpotLight>().size() +
         game.all<engine::render::DirectionalLight>().size();
}

// What the client keeps by the game's player ids, and queues for them.
bool player_records_empty(const client::ClientState& state) {
  return state.player_focus.empty() && state.player_pings.empty() &&
         state.player_animation_states.empty() && state.pending_ash_flicks.empty() &&
         state.pending_mounts.empty() && state.pending_dismounts.empty() &&
         state.forced_cigarette_actions.empty();
}

TEST(JoinAGame, AfterTheServerDroppedTheGameTheNextOneStartsClean) {
  GameDriver game(kEndingGame);
  game.join("Ann");
  ASSERT_TRUE(game.play_until([&] {
    const auto& state = game.state();
    return state.local_player_spawned && state.player_pings.size() == 2 &&
           state.player_focus.size() == 1;
  }));
  const std::size_t lights_of_one_game = lights(game);
  EXPECT_EQ(game.all<quarvel::world::WorldLight>().size(), 2u);
  // Queued for this game's ids, as its messages would leave them.
  {
    auto state = game.world().resource_mut<client::ClientState>();
    const PlayerId bot{900};
    state->player_animation_states[bot] = {};
    state->pending_ash_flicks.insert(bot);
    state->pending_mounts.push_back({bot, WorldObjectId{1}, 0});
    state->pending_dismounts.push_back({bot, WorldObjectId{1}});
    state->forced_cigarette_actions.push_back({});
  }

  // The server goes away: the disconnect screen, whose button leads to the menu.
  ASSERT_TRUE(
      game.play_until([&] { return game.client.shown<client::ui::hud::DisconnectScreen>(); }));
  EXPECT_EQ(game.state().status_text, "Disconnected from server");
  EXPECT_FALSE(game.server.player_of(42).has_value());
  game.client.click(game.client.single<client::ui::hud::DisconnectBackToMenuButton>());
  ASSERT_EQ(game.app_state(), AppState::MainMenu);
  const auto& state = game.state();
  EXPECT_TRUE(player_records_empty(state));
  EXPECT_TRUE(state.player_entities.empty() && state.player_names.empty() &&
              state.world_objects.empty());
  EXPECT_EQ(lights(game), 0u);
  EXPECT_TRUE(game.all<client::MainCamera>().empty());
  EXPECT_TRUE(game.all<client::gameplay::physgun::Crosshair>().empty());
  EXPECT_TRUE(game.all<client::gameplay::player::Nametag>().empty());

  // The same server's next game, until its world and players are in.
  game.join("Ann");
  ASSERT_TRUE(game.play_until([&] {
    return state.local_player_spawned && state.player_entities.size() == 1 &&
           state.world_objects.size() == 1;
  }));
  EXPECT_EQ(game.all<client::MainCamera>().size(), 1u);
  EXPECT_EQ(game.all<client::gameplay::physgun::Crosshair>().size(), 1u);
  EXPECT_EQ(lights(game), lights_of_one_game);
  EXPECT_EQ(game.all<quarvel::world::WorldLight>().size(), 2u);
  EXPECT_EQ(game.all<protocol::LocalPlayer>().size(), 1u);
  EXPECT_EQ(game.all<protocol::RemotePlayer>().size(), 1u);
  EXPECT_EQ(game.all<client::gameplay::player::Nametag>().size(), 1u);
  EXPECT_EQ(game.all<client::net::ServerWorldObject>().size(), 1u);
  EXPECT_EQ(game.all<client::ui::hud::DisconnectScreen>().size(), 1u);
  EXPECT_FALSE(game.client.shown<client::ui::hud::DisconnectScreen>());
  // Nothing of the first game's players: this game's pings and focus are still to come.
  EXPECT_TRUE(player_records_empty(state));
  EXPECT_EQ(chat_lines(game),
            (std::vector<std::string>{"Bot joined the game", "Ann joined the game"}));
}

}  // namespace

namespace {

constexpr std::string_view kLitWorld = R"(
0 welcome
0 piece name=Ground shape=plane color=0.3,0.6,0.3 roughness=1
0 piece name=Crate shape=box half=1,0.5,2 pos=3,0.5,20
0 light kind=directional name=Sun dir=0,-1,-1 illuminance=3000
0 geometry
0 object id=1 kind=box pos=0,1.7,0
0 join id=900 name=Bot pos=2,1.25,0.5
0 snapshot spawn=0,1.25,4
0.1 delta player=900 pos=2,1.25,0.5
)";

glm::ivec3 pixel(const std::vector<std::uint8_t>& rgba, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = &rgba[(y * GameDriver::kWidth + x) * 4];
  return {p[0], p[1], p[2]};
}

TEST(JoinAGame, TheWorldIsDrawnLitWithItsObjectsAndPlayers) {
  GameDriver game(kLitWorld, /*draw=*/true);
  game.join("Ann");
  // Until the other player has moved to its place and its model has loaded from the cache on
  // the I/O pool.
  ASSERT_TRUE(game.play_until([&] {
    const auto bot = game.state().player_entities.find(PlayerId{900});
    if (bot == game.state().player_entities.end() ||
        position(game, bot->second) != glm::vec3(2, 1.25f, 0.5f))
      return false;
    const auto* children = game.world().get<engine::Children>(bot->second);
    return children && !children->empty() &&
           game.world().get<engine::Children>((*children)[0]) != nullptr;
  }));
  game.frames(2);
  const auto image = game.screenshot("joined_world");
  ASSERT_EQ(image.size(), GameDriver::kWidth * GameDriver::kHeight * 4);

  // The box straight ahead, lit on the face it turns to the camera: red.
  const glm::ivec3 box = pixel(image, GameDriver::kWidth / 2, GameDriver::kHeight / 2);
  EXPECT_GT(box.r, 60);
  EXPECT_GT(box.r, 2 * box.g);
  // Below it the lit grass, green; above the horizon the black of no sky.
  const glm::ivec3 ground = pixel(image, GameDriver::kWidth / 2, GameDriver::kHeight - 10);
  EXPECT_GT(ground.g, 40);
  EXPECT_GT(ground.g, ground.r);
  EXPECT_GT(ground.g, ground.b);
  EXPECT_EQ(pixel(image, GameDriver::kWidth / 2, 5), glm::ivec3(0, 0, 0));
  // The other player, to the right, in the orange of the model's jacket.
  int jacket = 0;
  for (std::uint32_t y = 0; y < GameDriver::kHeight; ++y)
    for (std::uint32_t x = GameDriver::kWidth * 3 / 4; x < GameDriver::kWidth; ++x) {
      const glm::ivec3 c = pixel(image, x, y);
      jacket += c.r > 90 && c.r > c.g + 30 && c.g > c.b + 20;
    }
  EXPECT_GT(jacket, 20);

  // The world the message built is solid where it is drawn: a ray from above meets the top face
  // of the crate behind the camera, and the ground beside it.
  const auto& physics = game.world().resource<engine::physics::PhysicsWorld>();
  const auto crate = physics.cast_ray({3, 10, 20}, {0, -1, 0}, 20, false);
  ASSERT_TRUE(crate);
  EXPECT_NEAR(crate->point.y, 1.0f, 1e-4f);
  EXPECT_NEAR(crate->normal.y, 1.0f, 1e-4f);
  EXPECT_EQ(game.world().get<engine::Name>(crate->entity)->value, "Crate");
  const auto beside = physics.cast_ray({-3, 10, 20}, {0, -1, 0}, 20, false);
  ASSERT_TRUE(beside);
  EXPECT_NEAR(beside->point.y, 0.0f, 1e-4f);
}

}  // namespace
