/*
 * Checks the scenario parser on short texts, and ScriptedServer against clients on real
 * connections. The parser tests compare the typed steps, or the error, that a text gives. The
 * server tests step RawClient objects in turn with the server through run() and then look at the
 * decoded messages each client has kept. Scenario time moves by the ticks passed in and not by
 * waiting, so two seconds are 120 ticks. A client needs a few ticks to connect before it joins,
 * and a few more before the answers can be read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "src/network/create_client.hpp"
#include "src/protocol/channels.hpp"
#include "src/protocol/messages.hpp"
#include "tests/support/test_server/scripted_server.hpp"

namespace test {
namespace {

using namespace std::chrono_literals;
namespace protocol = quarvel::protocol;
using protocol::PlayerId;
using protocol::ServerMessage;

// About a sixtieth of a second. Sixty ticks make 1.00002 s, just past a step due at 1 s.
constexpr engine::net::Duration kTick = 16'667us;

template <class T>
const T& as(const scenario::Step& step) {
  // std::get throws if the step holds another kind, so a wrong kind fails the test instead of
  // giving a bad reference.
  return std::get<T>(step.command);
}

TEST(Scenario, ReadsEveryKindOfStep) {
  auto parsed = scenario::parse_scenario(R"(# comment

0 welcome tick=100 version="v 1"
0 piece name=Wall shape=box half=1,2,3 pos=0,1,0 surface=Wood
0 light kind=directional dir=0,-1,0 illuminance=500 shadows=true
0.5 spawn id=7 kind=poster pos=1,2,3 scale=2 url="http://127.0.0.1/a b.png"
1 delta tick=99 player=self pos=1,2,3 yaw=0.5
1 delta object=7 scale=2
2 say text=hi target=self every=1.5
3 pings self:12 42:30
4 asset id=3 file=models/a.glb source=a.glb collider=compound:-1,0,-1,1,2,1 fault=late_start delay=4 faults=1
)");
  ASSERT_TRUE(parsed) << parsed.error();
  const auto& steps = parsed->steps;
  ASSERT_EQ(steps.size(), 9u);

  EXPECT_EQ(as<scenario::Welcome>(steps[0]).tick, 100u);
  EXPECT_EQ(as<scenario::Welcome>(steps[0]).version, "v 1");
  EXPECT_EQ(steps[0].line, 3);

  const auto& wall = as<scenario::Piece>(steps[1]).def;
  EXPECT_EQ(std::get<protocol::GeometryShape::Box>(wall.shape.value).half_extents,
            (protocol::Vec3{1, 2, 3}));
  EXPECT_EQ(wall.surface_material, protocol::SurfaceMaterial::Wood);

  // `dir=` turns the light's forward (-Z) axis onto the direction.
  const auto& sun =
      std::get<protocol::LightDef::Directional>(as<scenario::Light>(steps[2]).def.value);
  // The glm constructor takes w first, then x, y and z. The turned axis must point straight down,
  // with 1e-6 left for rounding.
  glm::vec3 forward = glm::quat(sun.rotation.w, sun.rotation.x, sun.rotation.y, sun.rotation.z) *
                      glm::vec3(0, 0, -1);
  EXPECT_NEAR(glm::distance(forward, glm::vec3(0, -1, 0)), 0.0f, 1e-6f);
  EXPECT_TRUE(sun.shadows_enabled);

  const auto& poster = as<scenario::Object>(steps[3]);
  // `spawn` gives an object step that announces itself, and this flag is what makes the server
  // send WorldObjectSpawned.
  EXPECT_TRUE(poster.announce);
  EXPECT_EQ(steps[3].at, 0.5);
  EXPECT_EQ(poster.state.scale, 2.0f);
  EXPECT_EQ(std::get<protocol::WorldObjectType::Poster>(poster.state.object_type.value).url,
            "http://127.0.0.1/a b.png");

  const auto& player = as<scenario::PlayerDelta>(steps[4]);
  EXPECT_EQ(player.tick, 99u);
  EXPECT_EQ(player.player, std::nullopt);  // self
  const auto& object = as<scenario::ObjectDelta>(steps[5]).delta;
  EXPECT_EQ(object.scale, 2.0f);
  // A field left out of the line stays empty, and the server then leaves the object's kept value
  // alone.
  EXPECT_EQ(object.position, std::nullopt);

  EXPECT_EQ(steps[6].every, 1.5);
  // The outer optional says that target= was given, the empty inner one that it was self. The
  // outer one has to be checked before the next line reads through it.
  ASSERT_TRUE(as<scenario::Say>(steps[6]).target.has_value());
  EXPECT_EQ(*as<scenario::Say>(steps[6]).target, std::nullopt);  // self

  const auto& pings = as<scenario::Pings>(steps[7]).pings;
  ASSERT_EQ(pings.size(), 2u);
  // The pairs keep the order of the line: self:12 is at 0 and 42:30 at 1.
  EXPECT_EQ(pings[1].first, PlayerId{42});
  EXPECT_EQ(pings[1].second, 30u);

  const auto& asset = as<scenario::Asset>(steps[8]);
  EXPECT_EQ(asset.file, "models/a.glb");
  EXPECT_EQ(asset.source, "a.glb");
  EXPECT_EQ(asset.fault, scenario::AssetFault::LateStart);
  EXPECT_EQ(asset.delay, 4.0);
  EXPECT_EQ(asset.faults, 1u);
  const auto& compound = std::get<protocol::ColliderData::Compound>(asset.collider->value);
  // The six numbers are two corners, lowest then highest, and they give a compound with a single
  // child.
  EXPECT_EQ(compound.aabb, (protocol::Aabb{{-1, 0, -1}, {1, 2, 1}}));
  ASSERT_EQ(compound.children.size(), 1u);
}

TEST(Scenario, ReadsCigaretteAndUrinationSteps) {
  auto parsed = scenario::parse_scenario(R"(
0 delta player=7 pos=0,1,0 weapon=3 urinating=true
1 cigarette player=7 action=exhale toke=1.5
2 animation player=self toking=true toke=0.5
)");
  ASSERT_TRUE(parsed) << parsed.error();
  const auto& steps = parsed->steps;
  ASSERT_EQ(steps.size(), 3u);
  const auto& delta = as<scenario::PlayerDelta>(steps[0]);
  // 3 is the highest weapon number the parser takes; the table of mistakes below has 4 refused.
  EXPECT_EQ(delta.weapon, protocol::EquippedWeapon::Cigarette);
  EXPECT_TRUE(delta.urinating);
  using Action = protocol::CigaretteAction;
  EXPECT_EQ(as<scenario::Cigarette>(steps[1]).action, (Action{Action::StartExhaling{1.5f}}));
  // A numbered player comes through as an id, where self would give an empty reference.
  EXPECT_EQ(as<scenario::Cigarette>(steps[1]).player, PlayerId{7});
  // The middle flag is not in the line and comes out false.
  EXPECT_EQ(as<scenario::Animation>(steps[2]).state,
            (protocol::PlayerAnimationState{true, false, 0.5f}));
}

TEST(Scenario, RefusesMistakesNamingTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"0 welcom", "line 1: unknown command: welcom"},
      {"\n0 welcome tik=3", "line 2: unknown key: tik="},
      {"0 piece shape=box pos=1,2", "pos= is not three numbers x,y,z: 1,2"},
      {"0 spawn kind=box", "line 1: missing id="},
      {"0 spawn id=1 kind=tree", "unknown object kind: tree"},
      {"0 chat from=bob text=x", "from is neither a player id nor self: bob"},
      {"0 say text=\"open", "unclosed quote"},
      {"-1 geometry", "not a time in seconds: -1"},
      {"0 geometry extra", "unexpected word: extra"},
      {"0 pings self=3", "unknown key: self="},
      {"0 pings 3", "a ping is PLAYER:MILLISECONDS, not 3"},
      {"0 pong every=0", "every= must be more than 0"},
      {"0 asset id=1", "missing file="},
      {"0 asset id=1 file=a fault=slow", "unknown fault: slow"},
      {"0 asset id=1 file=a collider=sphere:1,2,3", "collider= is not aabb:, sphere: or compound:"},
      {"0 asset id=1 file=a chunk=0", "chunk= must be more than 0"},
      {"0 mount player=self", "missing object="},
      {"0 metrics tick_us=-1", "tick_us= is not a whole number: -1"},
      {"0 weld id=1 first=2", "missing second="},
      {"0 cigarette player=7 action=dance", "action= is not toke, exhale, stop or flick: dance"},
      {"0 delta player=7 pos=0,0,0 weapon=4", "weapon= is not 0 to 3"},
  };
  for (const auto& [text, error] : cases) {
    auto parsed = scenario::parse_scenario(text);
    // Has to stop the test if the text parses, since error() must not be called on a result that
    // holds a value. The text is printed to tell which row it was.
    ASSERT_FALSE(parsed) << text;
    EXPECT_NE(parsed.error().find(error), std::string::npos) << parsed.error();
  }
}

TEST(Scenario, TheBuiltInScenarioBuildsALitWorldWithObjectsAndAWalkingPlayer) {
  auto parsed = scenario::parse_scenario(scenario::default_scenario_text());
  ASSERT_TRUE(parsed) << parsed.error();
  int pieces = 0, lights = 0, objects = 0, walkers = 0, chats = 0;
  for (const auto& step : parsed->steps) {
    pieces += std::holds_alternative<scenario::Piece>(step.command);
    lights += std::holds_alternative<scenario::Light>(step.command);
    objects += std::holds_alternative<scenario::Object>(step.command);
    walkers += std::holds_alternative<scenario::Walk>(step.command);
    // A chat counts here only if it repeats; a single one adds 0.
    chats += std::holds_alternative<scenario::Chat>(step.command) && step.every.has_value();
  }
  // Pieces, lights and objects have lower bounds, so the built-in world can grow. Walkers and
  // repeating chats are exact, so a second one of either fails here.
  EXPECT_GE(pieces, 1);
  EXPECT_GE(lights, 1);
  EXPECT_GE(objects, 3);
  EXPECT_EQ(walkers, 1);
  EXPECT_EQ(chats, 1);
}

// A bare client on the connection layer, to see exactly what the server sends.
struct RawClient {
  // The id names the connection, not the player: the server picks the PlayerId at the join.
  // value() throws if the client cannot be made.
  RawClient(engine::net::Address server, std::uint64_t id)
      : created(quarvel::network::create_client(server, id).value()) {}

  void step(engine::net::Duration elapsed) {
    // The update comes first so that what has arrived can be read, and the sending last so that
    // messages queued since the previous step leave in this one.
    now += elapsed;
    created.transport.update(now, created.client);
    // Empties channels 0 to 2; a message on a higher channel would go unseen. value() throws on
    // bytes that do not decode, so a malformed server message ends the test.
    for (std::uint8_t channel = 0; channel < 3; ++channel)
      while (auto bytes = created.client.receive_message(channel))
        received.push_back(protocol::decode_server_message(*bytes).value());
    created.transport.send_packets(now, created.client);
  }
  // The message leaves with the next step(), so a run() has to follow before the server can have
  // it.
  void send(protocol::ClientMessage message) {
    created.client.send_message(
        protocol::channel_for(message),
        protocol::expect_serialized_message(protocol::serialize_message(message)));
  }
  template <class M>
  std::vector<M> all() const {
    // Copies the messages of one type in the order they were read. It covers everything since the
    // start, or since the test last cleared `received`.
    std::vector<M> found;
    for (const auto& message : received)
      if (const M* m = std::get_if<M>(&message.value)) found.push_back(*m);
    return found;
  }

  quarvel::network::CreatedClient created;
  // Starts at the wall-clock time, then moves only by the elapsed time given to step().
  engine::net::Duration now = std::chrono::duration_cast<engine::net::Duration>(
      std::chrono::system_clock::now().time_since_epoch());
  std::vector<ServerMessage> received;
};

void run(ScriptedServer& server, std::vector<RawClient*> clients, int ticks) {
  // Clients go before the server, so a message queued before run() can reach the server in the
  // first tick, and its answer can be read in the second at the earliest. A client left out of the
  // list stands still.
  for (int i = 0; i < ticks; ++i) {
    for (RawClient* client : clients) client->step(kTick);
    server.step(kTick);
  }
}

TEST(ScriptedServer, PlaysTheScenarioFromEachJoinWithFreshIds) {
  auto scenario = scenario::parse_scenario(R"(
0 welcome tick=50
0 join id=2 name=Bot
0 snapshot spawn=1,2,3
0 walk id=2 center=0,1,0 radius=2 period=4
0.5 chat from=2 text=hello every=1
)");
  auto server = ScriptedServer::start(std::move(*scenario)).value();
  RawClient first(server.address(), 1);
  run(server, {&first}, 5);
  // The five ticks before this let the connection come up. The scenario's times count from this
  // join, not from the start of the server.
  first.send({protocol::ClientMessage::JoinRequest{"Ann"}});
  // About two seconds: enough for the chats at 0.5 and 1.5 s, too short for the one at 2.5 s.
  run(server, {&first}, 60 * 2);

  auto welcomes = first.all<ServerMessage::Welcome>();
  ASSERT_EQ(welcomes.size(), 1u);
  // Ids start at 1, and Bot's 2 is not in the way yet.
  EXPECT_EQ(welcomes[0].player_id, PlayerId{1});
  EXPECT_EQ(welcomes[0].server_tick, 50u);
  auto snapshots = first.all<ServerMessage::StateSnapshot>();
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].tick, 50u);
  // The joining player, who comes first, and Bot.
  ASSERT_EQ(snapshots[0].players.size(), 2u);
  EXPECT_EQ(snapshots[0].players[0].position, (protocol::Vec3{1, 2, 3}));
  // The walker is on its circle every tick, with ticks after the welcome's.
  auto deltas = first.all<ServerMessage::StateDelta>();
  // Two seconds give about 120 deltas, one a tick; asking for half leaves room for the join and
  // the delivery.
  ASSERT_GT(deltas.size(), 60u);
  EXPECT_EQ(deltas.front().tick, 51u);
  const auto& walker = deltas.back().players.at(0);
  EXPECT_EQ(walker.id, PlayerId{2});
  // The circle's center has x and z at 0, so the distance from the origin is the radius.
  EXPECT_NEAR(std::hypot(walker.position.x, walker.position.z), 2.0f, 1e-4f);
  EXPECT_EQ(first.all<ServerMessage::ChatBroadcast>().size(), 2u);  // at 0.5 s and 1.5 s

  // The first player leaves; the next one neither reuses its id nor the scripted player's.
  first.created.transport.disconnect(first.created.client);
  RawClient second(server.address(), 2);
  run(server, {&first, &second}, 5);
  second.send({protocol::ClientMessage::JoinRequest{"Bob"}});
  run(server, {&second}, 5);
  auto second_welcome = second.all<ServerMessage::Welcome>();
  ASSERT_EQ(second_welcome.size(), 1u);
  // 1 went to Ann and 2 belongs to Bot, so the next free id is 3.
  EXPECT_EQ(second_welcome[0].player_id, PlayerId{3});
}

TEST(ScriptedServer, RealPlayersSeeEachOtherJoinChatAndLeave) {
  // This scenario has no join steps, so the PlayerJoined messages below come from the server's
  // handling of real players.
  auto server = ScriptedServer::start(*scenario::parse_scenario("0 welcome")).value();
  RawClient ann(server.address(), 1), bob(server.address(), 2);
  run(server, {&ann, &bob}, 5);
  ann.send({protocol::ClientMessage::JoinRequest{"Ann"}});
  run(server, {&ann, &bob}, 3);
  bob.send({protocol::ClientMessage::JoinRequest{"Bob"}});
  run(server, {&ann, &bob}, 3);
  bob.send({protocol::ClientMessage::ChatSend{"hi"}});
  run(server, {&ann, &bob}, 3);
  bob.created.transport.disconnect(bob.created.client);
  run(server, {&ann, &bob}, 3);

  auto joined = ann.all<ServerMessage::PlayerJoined>();
  // Exactly one, which also shows that Ann is not told of her own join.
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].name, "Bob");
  EXPECT_EQ(ann.all<ServerMessage::ChatBroadcast>().at(0).text, "hi");
  ASSERT_EQ(ann.all<ServerMessage::PlayerLeft>().size(), 1u);
  EXPECT_EQ(ann.all<ServerMessage::PlayerLeft>()[0].player_id, joined[0].id);
  // The later player hears of those already in the game, not just of those who come after.
  EXPECT_EQ(bob.all<ServerMessage::PlayerJoined>().at(0).name, "Ann");
}

TEST(ScriptedServer, WithAuthorityActsOnEveryRequestAndTellsEveryClient) {
  auto server = ScriptedServer::start(*scenario::parse_scenario(R"(
0 welcome
0 authority
0 object id=1 kind=box pos=0,0.5,0
0 object id=2 kind=router pos=3,0.5,0
0 grabbed object=2 player=77
0 released object=2
0 frozen object=2 frozen=false
0 weld id=9 first=1 second=2
)"))
                    .value();
  RawClient ann(server.address(), 1), bob(server.address(), 2);
  run(server, {&ann, &bob}, 5);
  ann.send({protocol::ClientMessage::JoinRequest{"Ann"}});
  bob.send({protocol::ClientMessage::JoinRequest{"Bob"}});
  run(server, {&ann, &bob}, 5);
  // Both requests go out in the same tick, so the test does not assume who gets id 1 and reads
  // Ann's id from her welcome.
  const PlayerId ann_id = ann.all<ServerMessage::Welcome>().at(0).player_id;
  // The explicit steps go to each joiner as written.
  for (RawClient* client : {&ann, &bob}) {
    // No player 77 has joined: a scripted grab is sent as written, without a lookup.
    EXPECT_EQ(client->all<ServerMessage::ObjectGrabbed>().at(0),
              (ServerMessage::ObjectGrabbed{protocol::WorldObjectId{2}, PlayerId{77}}));
    EXPECT_EQ(client->all<ServerMessage::ObjectReleased>().size(), 1u);
    EXPECT_FALSE(client->all<ServerMessage::ObjectFrozen>().at(0).frozen);
    EXPECT_EQ(client->all<ServerMessage::WeldCreated>().at(0).weld_id, protocol::WeldId{9});
    // Drops the scripted messages, so that at(0) and the sizes below count just what comes after
    // them.
    client->received.clear();
  }
  using CM = protocol::ClientMessage;
  const protocol::WorldObjectId one{1}, two{2};

  // A spawn takes an id no object has; a spawn at a non-finite place is refused.
  const protocol::WorldObjectType box{protocol::WorldObjectType::DynamicBox{}};
  ann.send({CM::SpawnObject{box, {NAN, 0, 0}, {}}});
  ann.send({CM::SpawnObject{box, {1, 2, 3}, {0, 0, 0, 1}}});
  run(server, {&ann, &bob}, 5);
  for (RawClient* client : {&ann, &bob}) {
    auto spawned = client->all<ServerMessage::WorldObjectSpawned>();
    // Two spawns were sent and one is announced. Its id, 3, follows the scenario's 1 and 2 and
    // shows that the refused spawn used up no number.
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0].object.id, protocol::WorldObjectId{3});
    EXPECT_EQ(spawned[0].object.position, (protocol::Vec3{1, 2, 3}));
  }

  // The grabbed box follows its target by halves a tick and stops on it; freezing lets go.
  ann.send({CM::PhysgunGrab{one, 4.0f}});
  run(server, {&ann, &bob}, 3);
  ann.send({CM::PhysgunUpdate{{0, 4.5f, 0}, {0, 0, 0, 1}}});
  // Far more ticks than the move needs, so that the check on the number of deltas can tell a box
  // that stops from one that goes on sending.
  run(server, {&ann, &bob}, 30);
  ann.send({CM::PhysgunFreeze{}});
  run(server, {&ann, &bob}, 5);
  for (RawClient* client : {&ann, &bob}) {
    EXPECT_EQ(client->all<ServerMessage::ObjectGrabbed>().at(0),
              (ServerMessage::ObjectGrabbed{one, ann_id}));
    std::vector<float> heights;
    for (const auto& delta : client->all<ServerMessage::StateDelta>())
      for (const auto& object : delta.world_objects)
        if (object.position) heights.push_back(object.position->y);
    ASSERT_GE(heights.size(), 3u);
    // From 0.5 toward 4.5 the halves are 2.5, 3.5, 4.0, 4.25 and so on. Halving alone would still
    // be short of 4.5 after 14 steps, so the exact last height, with fewer than 15 deltas, needs a
    // final jump onto the target.
    EXPECT_FLOAT_EQ(heights[0], 2.5f);
    EXPECT_FLOAT_EQ(heights[1], 3.5f);
    EXPECT_EQ(heights.back(), 4.5f);
    EXPECT_LT(heights.size(), 15u);  // no deltas once it is there
    EXPECT_EQ(client->all<ServerMessage::ObjectFrozen>().at(0),
              (ServerMessage::ObjectFrozen{one, true}));
    EXPECT_EQ(client->all<ServerMessage::ObjectReleased>().at(0).object_id, one);
  }

  // Welds between two objects; one object with itself is no weld.
  bob.send({CM::WeldObjects{one, one}});
  bob.send({CM::WeldObjects{one, two}});
  bob.send({CM::RemoveWelds{two}});
  bob.send({CM::RemoveObject{protocol::WorldObjectId{3}}});
  bob.send({CM::SpawnObject{box, {1, 2, 3}, {0, 0, 0, 1}}});  // a new id, not the freed 3
  run(server, {&ann, &bob}, 5);
  for (RawClient* client : {&ann, &bob}) {
    auto welds = client->all<ServerMessage::WeldCreated>();
    // Two weld requests, one weld: the one from object 1 to itself gives no message.
    ASSERT_EQ(welds.size(), 1u);
    EXPECT_EQ(welds[0].first, one);
    EXPECT_EQ(welds[0].second, two);
    // The count is 1 although the scenario announced weld 9 between the same two objects: that
    // step sends a message and makes no weld in the rules.
    EXPECT_EQ(client->all<ServerMessage::WeldsRemoved>().at(0),
              (ServerMessage::WeldsRemoved{two, 1}));
    EXPECT_EQ(client->all<ServerMessage::WorldObjectRemoved>().at(0).object_id,
              protocol::WorldObjectId{3});
    // back() is needed because the spawn of object 3 is still in the list. That id was freed
    // before this spawn, yet the new box gets 4.
    EXPECT_EQ(client->all<ServerMessage::WorldObjectSpawned>().back().object.id,
              protocol::WorldObjectId{4});
  }
}

TEST(ScriptedServer, KeepsOnlyTheNewestReceivedMessages) {
  auto server = ScriptedServer::start(*scenario::parse_scenario("")).value();
  RawClient client(server.address(), 1);
  run(server, {&client}, 5);
  // 100 more than the log holds, so the oldest messages have to fall out.
  const std::size_t sent = TestServer::kLogLimit + 100;
  // This client does not join, so the host drops its chats for want of a playthrough; the
  // transport's log has them all the same.
  for (std::size_t i = 0; i < sent; ++i)
    client.send({protocol::ClientMessage::ChatSend{std::to_string(i)}});
  run(server, {&client}, 30);
  const auto& log = server.transport().received();
  ASSERT_EQ(log.size(), TestServer::kLogLimit);
  // The size alone would also be right if new messages were turned away once the log is full.
  // Finding the last text at the back shows that the old ones make room.
  EXPECT_EQ(log.back().message,
            (protocol::ClientMessage{protocol::ClientMessage::ChatSend{std::to_string(sent - 1)}}));
}

}  // namespace
}  // namespace test
