/*
 * Sends server messages through `handle_server_message` and checks what they leave in the client
 * state, the chat, the log and the ECS world. The fixture owns these stores, lends them to a new
 * context for each send and flushes the queued commands, so a test can read the world right after
 * sending. A table of rows goes through the message kinds on a fresh fixture each; the tests after
 * it cover looks, colliders, text cleaning, limits and numbers out of range. Message order
 * matters: the local player spawns only once world geometry has arrived, a remote player needs a
 * name first, and a second geometry in the same game is ignored.
 */
#include <fmt/format.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ecs/name.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/components.hpp"
#include "engine/render/components.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/components.hpp"
#include "src/bin/client/game_cleanup.hpp"
#include "src/bin/client/gameplay/player.hpp"
#include "src/bin/client/net/dispatch.hpp"
#include "src/bin/client/net/limits.hpp"
#include "src/bin/client/rendering/fog_machine_fog.hpp"
#include "src/bin/client/rendering/skybox.hpp"
#include "src/bin/client/ui/player_names.hpp"

namespace client::net {
namespace {

namespace protocol = quarvel::protocol;
using engine::ui::Color;
using protocol::PlayerId;
using protocol::WorldObjectId;
using M = protocol::ServerMessage;

// A world with what the dispatcher writes to; each message's commands are applied at once.
struct Dispatcher {
  // Starts as a client that has already been welcomed, so rows can send game messages at once. The
  // Welcome row clears the id again before it tests how the id is set.
  Dispatcher() {
    state.player_name = "Me";
    state.local_player_id = kMe;
  }

  void send(M::Welcome message) { send(M{std::move(message)}); }
  template <class T>
  void send(T message) {
    send(M{std::move(message)});
  }
  // Both other overloads end here. For an argument that is already an `M`, overload resolution
  // prefers this non-template function to the template, which is what keeps the template from
  // calling itself forever.
  void send(M message) {
    // The context is rebuilt for each send, but the stores behind it belong to the fixture. That
    // is how state carries over from one message to the next, for example the box material that a
    // later box shares with the first.
    DispatchContext context{world.commands(),
                            state,
                            chat,
                            WorldObjectAssets{meshes, materials, box_material, nullptr, &assets},
                            camera,
                            nullptr,
                            16};
    handle_server_message(std::move(message), context);
    // Spawns and despawns are only queued until this flush. Without it the checks after a send,
    // and the next message, would still see the old world.
    world.flush();
  }

  // Gives the entities that have all the listed components, copied into a vector so that callers
  // can count and index them after the query has ended. The order is whatever the query yields, so
  // tests take element 0 only after asserting that the size is 1.
  template <class... C>
  std::vector<engine::Entity> with() {
    std::vector<engine::Entity> found;
    for (auto [entity] : world.query<engine::Entity, engine::With<C>...>()) found.push_back(entity);
    return found;
  }
  // The one entity named `name`.
  std::optional<engine::Entity> named(std::string_view name) {
    // Returns the first match, so the result is unambiguous only for names that occur once.
    // Callers assert that it holds a value before they dereference it.
    for (auto [entity, n] : world.query<engine::Entity, const engine::Name>())
      if (n.value == name) return entity;
    return std::nullopt;
  }
  // Renders messages as a player would read them. A message without a sender is a notice and shows
  // its text alone, as in "Ann joined the game"; one with a sender becomes "Bea: hi".
  std::vector<std::string> chat_lines() const {
    std::vector<std::string> lines;
    for (const auto& m : chat.messages)
      lines.push_back(m.sender.empty() ? m.text : m.sender + ": " + m.text);
    return lines;
  }
  // An empty geometry is enough to mark the world as received, which is the condition for spawning
  // the local player. It can take effect once per game; a later one is dropped as a duplicate.
  void with_world() { send(M::WorldGeometry{}); }
  // Goes through the real join message, so besides the entity and the name it leaves a line in the
  // chat. Tests that index chat lines after this call must count that line as number 0.
  void with_remote(PlayerId id, std::string name) {
    send(M::PlayerJoined{id, std::move(name), {}});
  }

  static constexpr PlayerId kMe{5};
  // Declared before the world and the state, so it is constructed before them and destroyed after
  // them. Lines pile up for the life of the fixture, which makes `count` a total over all sends so
  // far.
  engine::log::Capture log;
  engine::World world;
  ClientState state;
  ui::chat::ChatState chat;
  engine::render::Assets<engine::render::Mesh> meshes;
  engine::render::Assets<engine::render::StandardMaterial> materials;
  // Empty at the start and filled by the dispatcher when it needs the material for a box, so a
  // test may dereference it only after sending one.
  std::optional<engine::render::StandardMaterialHandle> box_material;
  std::optional<engine::Entity> camera;
  systems::ClientAssetManager assets;
};

// Builds a world object that differs from the defaults in id, kind and position. The position (1,
// 2, 3) has three different values so that swapped axes would show up in the log and transform
// checks. Tests change the scale or the position afterwards where they need to.
template <class Kind = protocol::WorldObjectType::DynamicBox>
protocol::WorldObjectState object(std::uint32_t id, Kind kind = {}) {
  protocol::WorldObjectState state;
  state.id = WorldObjectId{id};
  state.object_type.value = kind;
  state.position = {1, 2, 3};
  return state;
}

protocol::PlayerState player_at(PlayerId id, protocol::Vec3 position) {
  protocol::PlayerState player;
  player.id = id;
  player.position = position;
  return player;
}

// Dereferences the component without a check, so the entity must be alive and have a `Transform`.
// Assert that the entity was found before calling this.
glm::vec3 translation(Dispatcher& d, engine::Entity entity) {
  return d.world.get<engine::Transform>(entity)->translation;
}

// `name` goes into the failure trace, and `run` does both the sending and the checking on a
// fixture that no other row has touched.
struct Row {
  const char* name;
  std::function<void(Dispatcher&)> run;
};

// One row per message kind: what it does to `ClientState`, the chat and the world.
const Row kRows[] = {
    {"Welcome records the id, tick and version and clears the status",
     [](Dispatcher& d) {
       // Undoes what the fixture's constructor preset. Otherwise the check below could not tell an
       // id taken from the welcome from one that was there before; the status text is filled for
       // the same reason.
       d.state.local_player_id.reset();
       d.state.status_text = "Joining game...";
       d.send(M::Welcome{PlayerId{9}, 120, "1.2"});
       EXPECT_EQ(d.state.local_player_id, PlayerId{9});
       EXPECT_EQ(d.state.server_tick, 120u);
       EXPECT_EQ(d.state.server_version, "1.2");
       EXPECT_EQ(d.state.status_text, "");
       // The welcome carries no name. The client files its own `player_name` under the id it was
       // just given, so the name is known before any join message arrives.
       EXPECT_EQ(d.state.player_names.at(PlayerId{9}), "Me");
       EXPECT_TRUE(d.with<protocol::LocalPlayer>().empty());  // the welcome spawns nobody
       EXPECT_TRUE(d.log.contains(
           "Received welcome! Our ID: PlayerId(9), server tick: 120, server version: 1.2"));
     }},
    {"PlayerJoined names a remote player, adds a yellow line and spawns it once",
     [](Dispatcher& d) {
       d.with_remote(PlayerId{7}, "Ann");
       // A second join for the same id counts as a rename in the name map and adds a second chat
       // line, but it must not spawn a second entity.
       d.with_remote(PlayerId{7}, "Anna");
       EXPECT_EQ(d.state.player_names.at(PlayerId{7}), "Anna");
       EXPECT_EQ(d.chat_lines(),
                 (std::vector<std::string>{"Ann joined the game", "Anna joined the game"}));
       EXPECT_EQ(d.chat.messages[0].color, Color::srgb(1, 1, 0));
       auto remotes = d.with<protocol::RemotePlayer>();
       ASSERT_EQ(remotes.size(), 1u);
       EXPECT_EQ(d.state.player_entities.at(PlayerId{7}), remotes[0]);
       EXPECT_EQ(d.world.get<engine::Name>(remotes[0])->value, "Remote Player 7");
       // A player spawned by a join stands at the spawn point (0, 10, 0).
       EXPECT_EQ(translation(d, remotes[0]), glm::vec3(0, 10, 0));
       auto tags = d.with<gameplay::player::Nametag>();
       ASSERT_EQ(tags.size(), 1u);
       // The tag keeps the text it was spawned with: the second join changed the name map to
       // "Anna" but did not touch the existing nametag.
       EXPECT_EQ(d.world.get<engine::ui::Text>(tags[0])->value, "Ann");
       EXPECT_EQ(d.world.get<gameplay::player::Nametag>(tags[0])->player, remotes[0]);
     }},
    {"PlayerJoined for this client spawns it only once the world is there",
     [](Dispatcher& d) {
       // Without world geometry the join must leave the local player unspawned, and the flag must
       // stay false so that a later message can still do it.
       d.send(M::PlayerJoined{Dispatcher::kMe, "Me", {}});
       EXPECT_TRUE(d.with<protocol::LocalPlayer>().empty());
       EXPECT_FALSE(d.state.local_player_spawned);
       d.with_world();
       d.send(M::PlayerJoined{Dispatcher::kMe, "Me", {}});
       // The repeated join finds `local_player_spawned` already set and adds nothing, so exactly
       // one entity is expected below.
       d.send(M::PlayerJoined{Dispatcher::kMe, "Me", {}});
       auto local = d.with<protocol::LocalPlayer>();
       ASSERT_EQ(local.size(), 1u);
       EXPECT_TRUE(d.state.local_player_spawned);
       EXPECT_EQ(translation(d, local[0]), glm::vec3(0, 10, 0));
       EXPECT_EQ(*d.world.get<engine::physics::RigidBody>(local[0]),
                 engine::physics::RigidBody::Kinematic);
       const auto& capsule = std::get<engine::physics::shape::Capsule>(
           d.world.get<engine::physics::Collider>(local[0])->shape());
       EXPECT_EQ(capsule.radius, 0.35f);
       EXPECT_EQ(capsule.half_height, 0.9f);
       // The local player is not entered in `player_entities`; that map holds remote players. Code
       // that counts players from the map has to add the local one itself.
       EXPECT_TRUE(d.state.player_entities.empty());
       EXPECT_TRUE(d.log.contains("Spawning local player PlayerId(5) at Vec3(0.0, 10.0, 0.0)"));
     }},
    {"PlayerLeft despawns the player and forgets everything about it",
     [](Dispatcher& d) {
       d.with_remote(PlayerId{7}, "Ann");
       // Puts an entry for the player into each of the per-player containers, so that finding them
       // empty after the leave message proves that they were erased and not merely unused.
       d.state.player_focus[PlayerId{7}] = true;
       d.state.player_pings[PlayerId{7}] = 20;
       d.state.player_animation_states[PlayerId{7}] = {};
       d.state.pending_ash_flicks.insert(PlayerId{7});
       d.send(M::PlayerLeft{PlayerId{7}});
       // Leaving is also announced for an id that was never seen. With no name on record the line
       // falls back to "Player 42".
       d.send(M::PlayerLeft{PlayerId{42}});
       EXPECT_TRUE(d.with<protocol::RemotePlayer>().empty());
       EXPECT_TRUE(d.state.player_entities.empty());
       EXPECT_TRUE(d.state.player_names.empty());
       EXPECT_TRUE(d.state.player_focus.empty());
       EXPECT_TRUE(d.state.player_pings.empty());
       EXPECT_TRUE(d.state.player_animation_states.empty());
       EXPECT_TRUE(d.state.pending_ash_flicks.empty());
       // Index 0 is the join line that `with_remote` produced, so the two leave lines are at 1 and
       // 2.
       EXPECT_EQ(d.chat_lines()[1], "Ann left the game");
       EXPECT_EQ(d.chat_lines()[2], "Player 42 left the game");
       EXPECT_TRUE(d.log.contains("Player 42 left"));
     }},
    {"StateSnapshot sets the tick and spawns the named players and new objects",
     [](Dispatcher& d) {
       d.with_world();
       d.with_remote(PlayerId{7}, "Ann");
       // Set higher than the snapshot's tick to show that a snapshot overwrites the tick and does
       // not take the larger of the two.
       d.state.server_tick = 500;
       d.send(
           M::StateSnapshot{40,
                            {player_at(Dispatcher::kMe, {1, 2, 3}),
                             player_at(PlayerId{7}, {4, 5, 6}), player_at(PlayerId{8}, {0, 0, 0})},
                            {object(1), object(2)}});
       EXPECT_EQ(d.state.server_tick, 40u);  // lower than before, still taken
       auto local = d.with<protocol::LocalPlayer>();
       ASSERT_EQ(local.size(), 1u);
       // Spawned from the snapshot, the local player takes the position sent for it, (1, 2, 3),
       // and not the spawn point that a join uses.
       EXPECT_EQ(translation(d, local[0]), glm::vec3(1, 2, 3));
       // The known player is not moved; the unnamed one is not spawned.
       EXPECT_EQ(d.with<protocol::RemotePlayer>().size(), 1u);
       EXPECT_EQ(translation(d, d.state.player_entities.at(PlayerId{7})), glm::vec3(0, 10, 0));
       EXPECT_EQ(d.with<ServerWorldObject>().size(), 2u);
     }},
    {"StateDelta on the reliable channel changes nothing",
     [](Dispatcher& d) {
       d.send(M::StateDelta{99, {player_at(PlayerId{7}, {1, 1, 1})}, {}});
       // Had the delta been applied, the tick would now be 99.
       EXPECT_EQ(d.state.server_tick, 0u);
     }},
    {"WorldObjectSpawned spawns a new object once",
     [](Dispatcher& d) {
       d.send(M::WorldObjectSpawned{object(4, protocol::WorldObjectType::FogMachine{})});
       d.send(M::WorldObjectSpawned{object(4, protocol::WorldObjectType::FogMachine{})});
       auto objects = d.with<ServerWorldObject, rendering::fog_machine::FogMachineFog>();
       ASSERT_EQ(objects.size(), 1u);
       EXPECT_EQ(d.state.world_objects.at(WorldObjectId{4}), objects[0]);
       // The message is logged before the duplicate is noticed, so this line occurs twice although
       // a single entity exists.
       EXPECT_EQ(d.log.count("World object WorldObjectId(4) spawned"), 2u);
       EXPECT_TRUE(
           d.log.contains("Spawned world object WorldObjectId(4) (FogMachine) at [1.0, 2.0, 3.0]"));
     }},
    {"WorldObjectRemoved despawns a known object and ignores an unknown one",
     [](Dispatcher& d) {
       d.send(M::WorldObjectSpawned{object(4)});
       d.send(M::WorldObjectRemoved{WorldObjectId{4}});
       // Removing an id that is not in the map is harmless and is logged just like a real removal.
       d.send(M::WorldObjectRemoved{WorldObjectId{5}});
       EXPECT_TRUE(d.with<ServerWorldObject>().empty());
       EXPECT_TRUE(d.state.world_objects.empty());
       EXPECT_TRUE(d.log.contains("World object WorldObjectId(5) removed"));
     }},
    {"ObjectGrabbed only logs",
     [](Dispatcher& d) {
       d.send(M::ObjectGrabbed{WorldObjectId{4}, PlayerId{7}});
       EXPECT_TRUE(d.log.contains("Object WorldObjectId(4) grabbed by player PlayerId(7)"));
     }},
    {"ObjectReleased only logs",
     [](Dispatcher& d) {
       d.send(M::ObjectReleased{WorldObjectId{4}});
       EXPECT_TRUE(d.log.contains("Object WorldObjectId(4) released"));
     }},
    {"ObjectFrozen only logs",
     [](Dispatcher& d) {
       d.send(M::ObjectFrozen{WorldObjectId{4}, false});
       d.send(M::ObjectFrozen{WorldObjectId{4}, true});
       EXPECT_TRUE(d.log.contains("Object WorldObjectId(4) unfrozen"));
       EXPECT_TRUE(d.log.contains("Object WorldObjectId(4) frozen"));
     }},
    {"AssetList logs its size and goes to the asset manager",
     [](Dispatcher& d) {
       d.send(M::AssetList{{protocol::AssetMetadata{}, protocol::AssetMetadata{}}});
       EXPECT_TRUE(d.log.contains("Received asset list with 2 assets"));
       // Both entries are default-built, with id 0 and no file name, so the asset manager turns
       // down each of them. Two refusals in the log prove that the whole list was handed on to it.
       EXPECT_EQ(d.log.count("Refusing asset AssetId(0)"), 2u);  // no file names
     }},
    {"WorldGeometry is taken once",
     [](Dispatcher& d) {
       d.with_world();
       EXPECT_TRUE(d.state.world_geometry_received);
       EXPECT_TRUE(
           d.log.contains("Received world geometry with 0 static pieces and 0 lights, hdri: None"));
       protocol::WorldGeometryDef sky;
       // The second geometry differs from the first by its sky. If any of it were taken, the sky's
       // name would be logged and an `HdriState` resource would appear; the checks below look for
       // both.
       sky.hdri = "sunset";
       d.send(M::WorldGeometry{sky});
       EXPECT_TRUE(d.log.contains("Received duplicate WorldGeometry message, ignoring"));
       EXPECT_FALSE(d.log.contains("Some(\"sunset\")"));
       EXPECT_FALSE(d.world.contains_resource<rendering::HdriState>());
     }},
    {"WorldGeometry names the sky to load",
     [](Dispatcher& d) {
       protocol::WorldGeometryDef sky;
       sky.hdri = "sunset.ktx2";
       d.send(M::WorldGeometry{sky});
       // Handling the message only records the name. The handle is still empty and nothing is
       // applied, so loading the sky and putting it in place are later steps.
       const auto& state = d.world.resource<rendering::HdriState>();
       EXPECT_EQ(state.hdri_name, "sunset.ktx2");
       EXPECT_FALSE(state.handle);
       EXPECT_FALSE(state.applied);
     }},
    {"AssetStart logs the transfer and goes to the asset manager",
     [](Dispatcher& d) {
       d.send(M::AssetStart{protocol::AssetId{3}, 1024});
       EXPECT_TRUE(d.log.contains("Server starting transfer of AssetId(3) (1024 bytes)"));
       // Two log lines for one message: the dispatcher reports the transfer first, then the asset
       // manager reports that no asset list has announced this id.
       EXPECT_TRUE(d.log.contains("AssetStart for unknown asset AssetId(3)"));
     }},
    {"AssetChunk on the reliable channel changes nothing",
     [](Dispatcher& d) {
       d.send(M::AssetChunk{protocol::AssetId{3}, 0, {1, 2, 3}});
     }},
    {"AssetComplete goes to the asset manager",
     [](Dispatcher& d) {
       d.send(M::AssetComplete{protocol::AssetId{3}});
       EXPECT_TRUE(d.log.contains("AssetComplete for AssetId(3) but no download in progress"));
     }},
    {"ChatBroadcast adds a white line under the sender's name",
     [](Dispatcher& d) {
       d.state.player_names[PlayerId{3}] = "Bea";
       d.send(M::ChatBroadcast{PlayerId{3}, "hi"});
       // Player 7 has no entry in the name map, so the sender is made from the id. The line is
       // still shown and not dropped.
       d.send(M::ChatBroadcast{PlayerId{7}, "yo"});
       EXPECT_EQ(d.chat_lines(), (std::vector<std::string>{"Bea: hi", "Player 7: yo"}));
       EXPECT_EQ(d.chat.messages[1].color, Color::white());
       EXPECT_TRUE(d.log.contains("[Chat] Player 7: yo"));
     }},
    {"ScriptChat shows every line it receives, whatever player it names",
     [](Dispatcher& d) {
       d.send(M::ScriptChat{"all", std::nullopt});
       d.send(M::ScriptChat{"mine", Dispatcher::kMe});
       d.send(M::ScriptChat{"theirs", PlayerId{7}});
       // The dispatcher does not compare the named player with its own id, so the line for player
       // 7 shows up here as well.
       EXPECT_EQ(d.chat_lines(), (std::vector<std::string>{"all", "mine", "theirs"}));
       EXPECT_EQ(d.chat.messages[0].color, Color::srgb(0.8f, 0.9f, 1.0f));
       EXPECT_TRUE(d.log.contains("[Script Chat] theirs"));
     }},
    {"Pong from the future is a round trip of 0 ms",
     [](Dispatcher& d) {
       // A time stamp of UINT64_MAX lies after any current time. Plain unsigned subtraction would
       // wrap around to a huge number, so the difference has to stop at 0.
       d.send(M::Pong{UINT64_MAX, 0});
       EXPECT_TRUE(d.log.contains("Ping: 0 ms"));
     }},
    {"ServerShutdown sets the status text",
     [](Dispatcher& d) {
       d.send(M::ServerShutdown{"restart"});
       EXPECT_EQ(d.state.status_text, "Server shutdown: restart");
       EXPECT_TRUE(d.log.contains("Server shutting down: restart"));
     }},
    {"PlayerFlag sets a player's focus",
     [](Dispatcher& d) {
       d.send(M::PlayerFlag{PlayerId{7}, true});
       d.send(M::PlayerFlag{PlayerId{7}, false});
       // Losing focus overwrites the entry with false and does not erase it, so the map still has
       // one element.
       EXPECT_EQ(d.state.player_focus, (std::unordered_map<PlayerId, bool>{{PlayerId{7}, false}}));
     }},
    {"PlayerValues sets the listed pings and keeps the others",
     [](Dispatcher& d) {
       d.state.player_pings[PlayerId{1}] = 99;
       d.send(M::PlayerValues{{{PlayerId{2}, 20}, {PlayerId{3}, 30}}});
       EXPECT_EQ(d.state.player_pings,
                 (std::unordered_map<PlayerId, std::uint32_t>{
                     {PlayerId{1}, 99}, {PlayerId{2}, 20}, {PlayerId{3}, 30}}));
     }},
    {"ScriptPlaySound without audio plays nothing (the server-sound tests play it)",
     [](Dispatcher& d) {
       d.send(M::ScriptPlaySound{"a.ogg", {}, 1.0f, std::nullopt});
       // The fixture spawns nothing by itself, so any entity counted here would have come from the
       // sound message.
       EXPECT_EQ(d.world.entity_count(), 0u);
     }},
    {"ScriptPlaySoundAttached without audio plays nothing (the server-sound tests play it)",
     [](Dispatcher& d) {
       d.send(M::ScriptPlaySoundAttached{"a.ogg", WorldObjectId{1}, 1, 5});
       EXPECT_EQ(d.world.entity_count(), 0u);
     }},
    {"ScriptSpawnEffect before any effect is built spawns nothing",
     [](Dispatcher& d) {
       d.send(M::ScriptSpawnEffect{"sparks", {}, 1, std::nullopt});
     }},
    {"PlayerMounted queues a seat change",
     [](Dispatcher& d) {
       d.send(M::PlayerMounted{PlayerId{7}, WorldObjectId{3}, 1});
       // Neither the player nor the object exists in this world, and the change is queued all the
       // same. Whoever works off the queue must look both up and cope when one is absent.
       EXPECT_EQ(d.state.pending_mounts,
                 (std::vector<SeatMount>{{PlayerId{7}, WorldObjectId{3}, 1}}));
       EXPECT_TRUE(
           d.log.contains("Player PlayerId(7) mounted into seat 1 on object WorldObjectId(3)"));
     }},
    {"PlayerDismounted queues a seat change",
     [](Dispatcher& d) {
       d.send(M::PlayerDismounted{PlayerId{7}, WorldObjectId{3}});
       EXPECT_EQ(d.state.pending_dismounts,
                 (std::vector<SeatDismount>{{PlayerId{7}, WorldObjectId{3}}}));
     }},
    {"RunningEffects without audio plays nothing (the server-sound tests play it)",
     [](Dispatcher& d) {
       d.send(M::RunningEffects{{}, 10'000});
       EXPECT_EQ(d.world.entity_count(), 0u);
     }},
    {"StopSound without audio plays nothing (the server-sound tests play it)",
     [](Dispatcher& d) {
       d.send(M::StopSound{protocol::RunningEffectId{5}});
       EXPECT_EQ(d.world.entity_count(), 0u);
     }},
    {"StartSound without audio plays nothing (the server-sound tests play it)",
     [](Dispatcher& d) {
       d.send(M::StartSound{protocol::RunningEffectId{5}, "a.ogg", {}, 1, true, std::nullopt});
       EXPECT_EQ(d.world.entity_count(), 0u);
     }},
    {"StartSoundAttached without audio plays nothing (the server-sound tests play it)",
     [](Dispatcher& d) {
       d.send(M::StartSoundAttached{protocol::RunningEffectId{5}, "a.ogg", WorldObjectId{1}, 1, 5,
                                    false, std::nullopt});
       EXPECT_EQ(d.world.entity_count(), 0u);
     }},
    {"ServerMetrics reaching the dispatcher changes nothing",
     [](Dispatcher& d) { d.send(M::ServerMetrics{}); }},
    {"WeldCreated only logs",
     [](Dispatcher& d) {
       d.send(M::WeldCreated{protocol::WeldId{2}, WorldObjectId{3}, WorldObjectId{4}});
       EXPECT_TRUE(
           d.log.contains("Weld WeldId(2) created between WorldObjectId(3) and WorldObjectId(4)"));
     }},
    {"WeldRemoved only logs",
     [](Dispatcher& d) {
       d.send(M::WeldRemoved{protocol::WeldId{2}});
       EXPECT_TRUE(d.log.contains("Weld WeldId(2) removed"));
     }},
    {"WeldsRemoved only logs",
     [](Dispatcher& d) {
       d.send(M::WeldsRemoved{WorldObjectId{9}, 3});
       EXPECT_TRUE(d.log.contains("Removed 3 welds from WorldObjectId(9)"));
     }},
    {"PlayerActionBroadcast forces this client's actions and tracks the others'",
     [](Dispatcher& d) {
       using A = protocol::CigaretteAction;
       // Gives player 7 an entity, which the ash flick at the end depends on. Player 8 gets none
       // and serves as the contrast.
       d.with_remote(PlayerId{7}, "Ann");
       d.send(M::PlayerActionBroadcast{Dispatcher::kMe, A{A::StartExhaling{1.5f}}});
       // An action for this client's own id goes into a queue of forced actions and leaves the
       // animation map alone, as the `states.empty()` check further down confirms.
       EXPECT_EQ(d.state.forced_cigarette_actions, (std::vector<A>{A{A::StartExhaling{1.5f}}}));
       EXPECT_TRUE(
           d.log.contains("Received server-forced action for local player: "
                          "Some(StartExhaling { toke_duration: 1.5 })"));
       auto& states = d.state.player_animation_states;
       d.send(M::PlayerActionBroadcast{PlayerId{7}, A{A::StopExhaling{}}});
       // Stopping an exhale for a player without a recorded state is logged but creates no entry.
       EXPECT_TRUE(states.empty());
       EXPECT_TRUE(d.log.contains("Remote player 7 stopped exhaling"));
       d.send(M::PlayerActionBroadcast{PlayerId{7}, A{A::StartToking{}}});
       // The fields are toking, exhaling and the toke duration. Starting to toke creates the entry
       // with a duration of 0.
       EXPECT_EQ(states.at(PlayerId{7}), (protocol::PlayerAnimationState{true, false, 0.0f}));
       d.send(M::PlayerActionBroadcast{PlayerId{7}, A{A::StartExhaling{2.0f}}});
       // Exhaling replaces toking, so the two flags are not set together here, and the duration of
       // 2 seconds arrives with the action.
       EXPECT_EQ(states.at(PlayerId{7}), (protocol::PlayerAnimationState{false, true, 2.0f}));
       EXPECT_TRUE(d.log.contains("Remote player 7 started exhaling (toke: 2s)"));
       d.send(M::PlayerActionBroadcast{PlayerId{7}, A{A::StopExhaling{}}});
       // Stopping clears both the flag and the duration but keeps the entry, unlike the first
       // stop, which found none.
       EXPECT_EQ(states.at(PlayerId{7}), (protocol::PlayerAnimationState{false, false, 0.0f}));
       d.send(M::PlayerActionBroadcast{PlayerId{7}, A{A::FlickAsh{}}});
       d.send(M::PlayerActionBroadcast{PlayerId{8}, A{A::FlickAsh{}}});  // no entity
       EXPECT_EQ(d.state.pending_ash_flicks, (std::unordered_set<PlayerId>{PlayerId{7}}));
     }},
    {"PlayerAnimationStateSync is kept for remote players only",
     [](Dispatcher& d) {
       d.with_remote(PlayerId{7}, "Ann");
       d.send(M::PlayerAnimationStateSync{PlayerId{7}, {true, false, 0.5f}});
       // A sync that names this client is dropped. Its own animation is driven locally, and the
       // map below holds player 7 alone.
       d.send(M::PlayerAnimationStateSync{Dispatcher::kMe, {true, true, 1}});
       EXPECT_EQ(d.state.player_animation_states,
                 (std::unordered_map<PlayerId, protocol::PlayerAnimationState>{
                     {PlayerId{7}, {true, false, 0.5f}}}));
       EXPECT_TRUE(
           d.log.contains("Synced animation state for player 7: toking=true, exhaling=false"));
     }},
};

// A new fixture per row keeps log counts, chat indices and entity counts independent of the order
// of the rows. A failed ASSERT returns from the row's lambda only, so the loop goes on and the
// trace tells which row it was.
TEST(Dispatch, EveryServerMessageKind) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Dispatcher d;
    row.run(d);
  }
}

TEST(Dispatch, WorldObjectKindsGetTheirLookAndMarkers) {
  Dispatcher d;
  d.send(M::WorldObjectSpawned{object(1, protocol::WorldObjectType::DynamicBox{})});
  d.send(M::WorldObjectSpawned{object(2, protocol::WorldObjectType::DynamicBox{})});
  d.send(M::WorldObjectSpawned{
      object(3, protocol::WorldObjectType::Poster{"http://127.0.0.1/p.png"})});
  // The asset manager has been told of no assets, so asset 12 cannot be found and the object is
  // spawned as a placeholder.
  auto custom = object(4, protocol::WorldObjectType::Custom{protocol::AssetId{12}});
  custom.scale = 2.0f;
  d.send(M::WorldObjectSpawned{custom});

  auto box1 = d.named("DynamicBox WorldObjectId(1)");
  auto box2 = d.named("DynamicBox WorldObjectId(2)");
  ASSERT_TRUE(box1 && box2);
  // Boxes share one material; every other kind has its own.
  EXPECT_EQ(d.world.get<engine::render::MeshMaterial3d>(*box1)->handle,
            d.world.get<engine::render::MeshMaterial3d>(*box2)->handle);
  EXPECT_EQ(d.materials.get(*d.box_material)->base_color, Color::srgb(0.8f, 0.3f, 0.3f).vec4());

  auto poster = d.named("Poster WorldObjectId(3)");
  ASSERT_TRUE(poster);
  EXPECT_EQ(d.world.get<PosterObject>(*poster)->url, "http://127.0.0.1/p.png");
  // Spawning a poster notes its address and leaves the image to be fetched later; the flag is what
  // tells whether the fetch has been asked for.
  EXPECT_FALSE(d.world.get<PosterObject>(*poster)->image_requested);
  const auto* board = d.materials.get(d.world.get<engine::render::MeshMaterial3d>(*poster)->handle);
  // Double-sided with no face culling, so the board can be seen from behind as well as from the
  // front.
  EXPECT_TRUE(board->double_sided);
  EXPECT_FALSE(board->cull_mode.has_value());

  auto placeholder = d.named("Placeholder WorldObjectId(4) (AssetId(12))");
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(d.world.get<PlaceholderObject>(*placeholder)->asset_id, protocol::AssetId{12});
  const auto& transform = *d.world.get<engine::Transform>(*placeholder);
  EXPECT_EQ(transform.scale, glm::vec3(2.0f));
  EXPECT_EQ(transform.translation, glm::vec3(1, 2, 3));
  // Bounds are kept in the object's own space. The scale of 2 is in the transform alone, so the
  // box stays at -0.5 to 0.5, and code that needs its size in the world must apply the transform;
  // scaling the bounds here too would count it twice.
  const auto& bounds = *d.world.get<WorldObjectAABB>(*placeholder);
  EXPECT_EQ(bounds.min, glm::vec3(-0.5f));  // unscaled
  EXPECT_EQ(bounds.max, glm::vec3(0.5f));
  EXPECT_TRUE(d.log.contains(
      "Asset AssetId(12) not yet available, spawning placeholder for object WorldObjectId(4)"));
}

TEST(Dispatch, EveryWorldObjectIsAKinematicBodyWithTheColliderOfItsKind) {
  namespace shape = engine::physics::shape;
  Dispatcher d;
  d.send(M::WorldObjectSpawned{object(1, protocol::WorldObjectType::Fritzbox{})});
  d.send(M::WorldObjectSpawned{object(2, protocol::WorldObjectType::DynamicBox{})});
  d.send(M::WorldObjectSpawned{object(3, protocol::WorldObjectType::FogMachine{})});
  d.send(M::WorldObjectSpawned{object(4, protocol::WorldObjectType::Poster{""})});
  d.send(M::WorldObjectSpawned{object(5, protocol::WorldObjectType::Custom{protocol::AssetId{1}})});
  // Works for objects whose collider is a plain cuboid, here ids 2, 4 and 5. For any other shape
  // `std::get` throws, which is why the router and the fog machine are read separately.
  auto half_extents = [&](std::uint32_t id) {
    const auto& collider =
        *d.world.get<engine::physics::Collider>(d.state.world_objects.at(WorldObjectId{id}));
    return std::get<shape::Cuboid>(collider.shape()).half_extents;
  };
  for (auto [entity, body] : d.world.query<engine::Entity, const engine::physics::RigidBody,
                                           engine::With<ServerWorldObject>>())
    EXPECT_EQ(body, engine::physics::RigidBody::Kinematic);
  // Guards the loop above, which would pass without checking anything if the query came back
  // empty.
  EXPECT_EQ((d.with<ServerWorldObject, engine::physics::RigidBody>().size()), 5u);

  // The router's model fills its bounds: one box part at their centre.
  const auto& router =
      *d.world.get<engine::physics::Collider>(d.state.world_objects.at(WorldObjectId{1}));
  const auto& parts = std::get<shape::Compound>(router.shape()).parts;
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].position, glm::vec3(0.0f));
  EXPECT_EQ(std::get<shape::Cuboid>(parts[0].collider.shape()).half_extents, glm::vec3(0.5f));

  EXPECT_EQ(half_extents(2), glm::vec3(0.5f));
  const auto& fog =
      *d.world.get<engine::physics::Collider>(d.state.world_objects.at(WorldObjectId{3}));
  EXPECT_EQ(std::get<shape::Cylinder>(fog.shape()).radius, 0.25f);
  EXPECT_EQ(std::get<shape::Cylinder>(fog.shape()).half_height, 0.2f);
  // Half extents, so the poster's board is 2 wide, 1.5 high and 0.02 thick.
  EXPECT_EQ(half_extents(4), glm::vec3(1.0f, 0.75f, 0.01f));
  // A placeholder collides as the small fallback cube, with an edge of 0.5, although its bounds
  // span a full unit.
  EXPECT_EQ(half_extents(5), glm::vec3(0.25f));
}

// Calls `custom_model_shape` directly, with no messages or world involved. The result has to agree
// in three parts: the bounds, the collider made from them and the metadata, which is handed back
// as it came.
TEST(Dispatch, CustomModelsTakeBoundsAndColliderFromTheirMetadata) {
  namespace shape = engine::physics::shape;
  using protocol::ColliderData;
  struct Case {
    const char* name;
    std::optional<ColliderData> data;
    glm::vec3 min, max;      // bounds
    glm::vec3 centre, half;  // of the collider's one box; half 0.25 alone: the fallback cube
  };
  // From these corners the centre is (min + max) / 2 = (0, 1.5, 0) and the half size is (max -
  // min) / 2 = (1, 1.5, 2). The mesh and capsule cases expect these numbers, since their detailed
  // shape is not used.
  const protocol::Aabb bounds{{-1, 0, -2}, {1, 3, 2}};
  // A sphere also becomes a box: centre (1, 2, 3) with radius 0.5 gives bounds from (0.5, 1.5,
  // 2.5) to (1.5, 2.5, 3.5). Bounds the wrong way round would give a negative half size of -0.5,
  // so the collider falls back to the cube of half 0.25, while the bounds are returned just as
  // they were sent.
  const Case cases[] = {
      {"no collider data", std::nullopt, glm::vec3(-0.5f), glm::vec3(0.5f), glm::vec3(0),
       glm::vec3(0.5f)},
      {"sphere",
       ColliderData{ColliderData::Sphere{{1, 2, 3}, 0.5f}},
       {0.5f, 1.5f, 2.5f},
       {1.5f, 2.5f, 3.5f},
       {1, 2, 3},
       glm::vec3(0.5f)},
      {"triangle mesh: its bounds only",
       ColliderData{ColliderData::TriMesh{bounds, {}}},
       {-1, 0, -2},
       {1, 3, 2},
       {0, 1.5f, 0},
       {1, 1.5f, 2}},
      {"capsule: its bounds only",
       ColliderData{ColliderData::Capsule{bounds, 1, 1}},
       {-1, 0, -2},
       {1, 3, 2},
       {0, 1.5f, 0},
       {1, 1.5f, 2}},
      {"bounds the wrong way round", ColliderData{ColliderData::Aabb{{{1, 1, 1}, {0, 0, 0}}}},
       glm::vec3(1), glm::vec3(0), glm::vec3(0), glm::vec3(0.25f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The function takes a pointer that may be null, so a case without data passes null and not an
    // empty `ColliderData`.
    CustomModelShape made = custom_model_shape(c.data ? &*c.data : nullptr);
    EXPECT_EQ(made.bounds.min, c.min);
    EXPECT_EQ(made.bounds.max, c.max);
    EXPECT_EQ(made.data, c.data);
    // A compound holds its box at an offset, so centre and size are both compared. A bare cuboid
    // has no offset of its own, which leaves only the size to check.
    if (const auto* compound = std::get_if<shape::Compound>(&made.collider.shape())) {
      ASSERT_EQ(compound->parts.size(), 1u);
      EXPECT_EQ(compound->parts[0].position, c.centre);
      EXPECT_EQ(std::get<shape::Cuboid>(compound->parts[0].collider.shape()).half_extents, c.half);
    } else {
      EXPECT_EQ(std::get<shape::Cuboid>(made.collider.shape()).half_extents, c.half);
    }
  }
}

}  // namespace
}  // namespace client::net

namespace client::net {
namespace {

// Names and texts from other players and scripts cannot draw a line that is not theirs: no line
// breaks, control or bidirectional formatting characters, no nameless player line, no endless
// line.
TEST(Dispatch, ChatLinesCannotBeForged) {
  struct Case {
    const char* name;
    std::string player_name, text;
    std::string line;
  };
  // Each of these takes three bytes in UTF-8, none of them an ASCII control code. A filter that
  // looked at single bytes below 0x20 would let them through, so the text has to be cleaned by
  // whole characters.
  const std::string rlo = "\xE2\x80\xAE", lri = "\xE2\x81\xA6", line_separator = "\xE2\x80\xA8";
  // Removed characters leave no gap, so "a\r\tb" becomes "ab". Malformed bytes are replaced by the
  // Unicode replacement character and not dropped. Some literals are split in two because a hex
  // escape in C++ takes in all hex digits that follow: a "b" straight after \xFF would be read as
  // part of the number.
  const Case cases[] = {
      {"a line break in the text", "Bea", "hi\nServer: you are banned",
       "Bea: hiServer: you are banned"},
      {"a carriage return and a tab", "Bea", "a\r\tb", "Bea: ab"},
      {"a line break in the name", "Admin\nBea", "hi", "AdminBea: hi"},
      {"an empty name", "", "hi", "Player 7: hi"},
      {"a name of blanks and controls", " \x01 ", "hi", "Player 7: hi"},
      {"a right-to-left override", "Bea", "file" + rlo + "gpj.exe", "Bea: filegpj.exe"},
      {"an isolate and a line separator", "B" + lri + "ea", "x" + line_separator + "y", "Bea: xy"},
      {"malformed bytes", "Bea",
       "a\xFF"
       "b",
       "Bea: a\xEF\xBF\xBD"
       "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dispatcher d;
    // Written straight into the state, past whatever cleaning a join does, so that the chat line
    // itself must come out right even when the stored name is bad.
    d.state.player_names[PlayerId{7}] = c.player_name;
    d.send(M::ChatBroadcast{PlayerId{7}, c.text});
    // A line break that got through as a second message would show up here as a count of 2.
    ASSERT_EQ(d.chat_lines().size(), 1u);
    EXPECT_EQ(d.chat_lines()[0], c.line);
  }

  // The same rules on the other ways into the chat: a join notice, a script line, and a name and a
  // text that are both too long. One fixture takes all three messages, so they are at indices 0, 1
  // and 2.
  Dispatcher d;
  d.send(M::PlayerJoined{PlayerId{8}, "", {}});
  d.send(M::ScriptChat{"one\ntwo", std::nullopt});
  d.state.player_names[PlayerId{9}] = std::string(200, 'n');
  d.send(M::ChatBroadcast{PlayerId{9}, std::string(5000, 't')});
  EXPECT_EQ(d.chat_lines()[0], "Player 8 joined the game");
  EXPECT_EQ(d.chat_lines()[1], "onetwo");
  EXPECT_EQ(d.chat.messages[2].sender.size(), ui::kMaxPlayerNameBytes);
  EXPECT_EQ(d.chat.messages[2].text.size(), ui::chat::ChatState::kMaxTextBytes);
}

// Past each limit on what a game holds, what is more is refused with one warning in the game,
// and the game goes on; the next game warns again.
TEST(Dispatch, PastEachLimitTheRestIsRefusedWithOneWarningAGame) {
  struct Case {
    const char* kind;                         // as the warning names it
    std::function<void(Dispatcher&)> fill;    // to the limit
    std::function<void(Dispatcher&)> excess;  // past it
    std::function<void(Dispatcher&)> check;   // nothing of the excess was taken
  };
  using A = protocol::CigaretteAction;
  const Case cases[] = {
      {"world objects",
       [](Dispatcher& d) {
         // Fills the map directly with empty entities, because the limit is judged by the size of
         // the map and real spawns would add nothing. The ids start at 100,000 so that they cannot
         // coincide with the ids the tests send.
         for (std::uint32_t i = 0; i < kMaxWorldObjects; ++i)
           d.state.world_objects[WorldObjectId{100'000 + i}] = engine::Entity{};
       },
       [](Dispatcher& d) { d.send(M::WorldObjectSpawned{object(1)}); },
       [](Dispatcher& d) {
         EXPECT_FALSE(d.state.world_objects.contains(WorldObjectId{1}));
         EXPECT_TRUE(d.with<ServerWorldObject>().empty());
       }},
      {"players",
       [](Dispatcher& d) {
         // The local player counts too.
         for (std::uint64_t i = 1; i < kMaxPlayers; ++i)
           d.state.player_entities[PlayerId{100'000 + i}] = engine::Entity{};
       },
       [](Dispatcher& d) { d.with_remote(PlayerId{7}, "Ann"); },
       [](Dispatcher& d) {
         // Names have a limit of their own, and it is not reached here. The join therefore still
         // records the name, though the entity is refused.
         EXPECT_EQ(d.state.player_names.at(PlayerId{7}), "Ann");
         EXPECT_TRUE(d.with<protocol::RemotePlayer>().empty());
       }},
      {"player ids with names, focus flags or pings",
       [](Dispatcher& d) {
         // Three maps, one warning: the join, the flag and the ping that follow are each refused
         // by their own map but are reported under the same kind.
         for (std::uint64_t i = 0; i < kMaxPlayers; ++i) {
           d.state.player_names[PlayerId{100'000 + i}] = "N";
           d.state.player_focus[PlayerId{100'000 + i}] = true;
           d.state.player_pings[PlayerId{100'000 + i}] = 1;
         }
       },
       [](Dispatcher& d) {
         d.with_remote(PlayerId{7}, "Ann");
         d.send(M::PlayerFlag{PlayerId{7}, true});
         d.send(M::PlayerValues{{{PlayerId{7}, 20}}});
       },
       [](Dispatcher& d) {
         EXPECT_FALSE(d.state.player_names.contains(PlayerId{7}) ||
                      d.state.player_focus.contains(PlayerId{7}) ||
                      d.state.player_pings.contains(PlayerId{7}));
         // A player whose name could not be stored is not spawned either.
         EXPECT_TRUE(d.with<protocol::RemotePlayer>().empty());
       }},
      {"static world pieces", [](Dispatcher&) {},
       [](Dispatcher& d) {
         // No fill step is needed, since a single message goes past the limit: with 16384 + 2
         // pieces the first 16384 fit and the log reports 2 refused.
         protocol::WorldGeometryDef world;
         world.geometry.resize(kMaxWorldPieces + 2);
         d.send(M::WorldGeometry{std::move(world)});
         // Lets the second call of this step be handled like the first. With the flag still set,
         // that geometry would be dropped as a duplicate and would prove nothing about repeated
         // warnings.
         d.state.world_geometry_received = false;
       },
       [](Dispatcher& d) { EXPECT_TRUE(d.log.contains("16384 a game may have; 2 refused")); }},
      {"world lights", [](Dispatcher&) {},
       [](Dispatcher& d) {
         protocol::WorldGeometryDef world;
         // 1024 + 3 lights, so 3 are refused. Here too the flag is cleared afterwards so that the
         // message can be repeated.
         world.lights.resize(kMaxWorldLights + 3);
         d.send(M::WorldGeometry{std::move(world)});
         d.state.world_geometry_received = false;
       },
       [](Dispatcher& d) { EXPECT_TRUE(d.log.contains("1024 a game may have; 3 refused")); }},
      {"queued seat changes",
       [](Dispatcher& d) {
         // Mounts and dismounts wait in separate queues, each with this limit, yet share one
         // warning. Both are filled so that each of the two messages below is refused.
         d.state.pending_mounts.resize(kMaxQueuedSeatChanges);
         d.state.pending_dismounts.resize(kMaxQueuedSeatChanges);
       },
       [](Dispatcher& d) {
         d.send(M::PlayerMounted{PlayerId{7}, WorldObjectId{3}, 1});
         d.send(M::PlayerDismounted{PlayerId{7}, WorldObjectId{3}});
       },
       [](Dispatcher& d) {
         EXPECT_EQ(d.state.pending_mounts.size(), kMaxQueuedSeatChanges);
         EXPECT_EQ(d.state.pending_dismounts.size(), kMaxQueuedSeatChanges);
       }},
      {"queued cigarette events",
       [](Dispatcher& d) { d.state.forced_cigarette_actions.resize(kMaxQueuedCigaretteEvents); },
       [](Dispatcher& d) {
         d.send(M::PlayerActionBroadcast{Dispatcher::kMe, A{A::FlickAsh{}}});
       },
       [](Dispatcher& d) {
         EXPECT_EQ(d.state.forced_cigarette_actions.size(), kMaxQueuedCigaretteEvents);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Dispatcher d;
    const std::string warning = fmt::format("The server sent more {} than the", c.kind);
    // The captured log is not cleared between games, so the expected total equals the game's
    // number: 1 warning after the first game and 2 after the second.
    for (std::size_t game = 1; game <= 2; ++game) {
      c.fill(d);
      c.excess(d);
      // Exceeds the limit a second time in the same game, which must not add another warning.
      c.excess(d);
      c.check(d);
      EXPECT_EQ(d.log.count(warning), game);
      reset_for_next_game(d.state);
      // The cigarette case sends an action for this client's own id, and it reaches the forced
      // queue only if the state knows that id, so it is set again after the reset.
      d.state.local_player_id = Dispatcher::kMe;
    }
  }
}

// Numbers that lie outside any world are refused where they enter: an object past 1e6 m is not
// spawned, a scale not above 0 or past 1e4 is not taken, the local player starts at the spawn
// point, and a world piece or light out there is left out of the world.
TEST(Dispatch, NumbersOutsideAnyWorldAreRefusedWhereTheyEnter) {
  struct Case {
    const char* name;
    protocol::Vec3 position;
    float scale;
    std::optional<float> taken_scale;  // none: not spawned
  };
  // Both limits belong to the allowed range: 1e6 and 1e4 are taken, 1.01e6 and 1.01e4 are not. A
  // bad position refuses the object altogether, whereas a bad scale is replaced by 1 and the
  // object is spawned.
  const Case cases[] = {
      {"at the edge of the world", {1e6f, 0, -1e6f}, 1, 1},
      {"past the edge", {0, 0, 1.01e6f}, 1, std::nullopt},
      {"far below", {0, -1e9f, 0}, 1, std::nullopt},
      {"the largest scale", {0, 0, 0}, 1e4f, 1e4f},
      {"a scale past the largest", {0, 0, 0}, 1.01e4f, 1},
      {"a zero scale", {0, 0, 0}, 0, 1},
      {"a negative scale", {0, 0, 0}, -2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dispatcher d;
    auto sent = object(3);
    sent.position = c.position;
    sent.scale = c.scale;
    d.send(M::WorldObjectSpawned{sent});
    // Sent twice to show how repeats behave. A refused object is not remembered, so it is refused
    // and logged again; a spawned one is known by then, so its scale is not examined a second
    // time.
    d.send(M::WorldObjectSpawned{sent});
    // Has to be an ASSERT, because the lookup with `at` further down throws when the object is not
    // in the map.
    ASSERT_EQ(d.state.world_objects.contains(WorldObjectId{3}), c.taken_scale.has_value());
    if (!c.taken_scale) {
      EXPECT_TRUE(d.with<ServerWorldObject>().empty());
      EXPECT_EQ(d.log.count("World object WorldObjectId(3) refused: position"), 2u);
      continue;
    }
    const engine::Entity spawned = d.state.world_objects.at(WorldObjectId{3});
    EXPECT_EQ(d.world.get<engine::Transform>(spawned)->scale, glm::vec3(*c.taken_scale));
    // A warning is due exactly when the scale was replaced: sent 0 and taken 1 gives one line,
    // sent 1e4 and taken 1e4 gives none.
    EXPECT_EQ(d.log.count("has an unusable scale"), c.taken_scale == c.scale ? 0u : 1u);
  }

  Dispatcher d;
  d.with_world();
  // A height of 2e6 is out of range. Unlike a world object, the local player is not refused for
  // it, since the game needs one; it is spawned at (0, 10, 0) instead.
  d.send(M::StateSnapshot{40, {player_at(Dispatcher::kMe, {0, 2e6f, 0})}, {}});
  auto local = d.with<protocol::LocalPlayer>();
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(translation(d, local[0]), glm::vec3(0, 10, 0));
  EXPECT_TRUE(d.log.contains("The local player's position [0.0, 2000000.0, 0.0] lies outside"));

  const auto piece = [](std::string name, protocol::Vec3 at, protocol::GeometryShape shape) {
    protocol::StaticGeometryDef def;
    def.name = std::move(name);
    def.position = at;
    def.shape = std::move(shape);
    return def;
  };
  using Shape = protocol::GeometryShape;
  const auto box = [](float x, float y, float z) { return Shape{Shape::Box{{x, y, z}}}; };
  const auto point = [](std::string name, protocol::Vec3 at, float intensity) {
    return protocol::LightDef{
        protocol::LightDef::Point{std::move(name), at, {1, 1, 1}, intensity, 0.1f, 20, false}};
  };
  protocol::WorldGeometryDef world;
  // One reason for refusal per piece: "Far" lies too far out, "Flat" has a size of 0 on one axis,
  // and "Huge" and "Sky" are larger than a world may be. "Near" sits exactly on the limit and is
  // kept.
  world.geometry = {
      piece("Near", {1e6f, 0, 0}, box(1, 1, 1)), piece("Far", {2e6f, 0, 0}, box(1, 1, 1)),
      piece("Flat", {0, 0, 0}, box(1, 0, 1)), piece("Huge", {0, 0, 0}, box(2e6f, 1, 1)),
      piece("Sky", {0, 0, 0}, Shape{Shape::GroundPlane{2e6f}})};
  // "Distant" fails by its position and "Dark" by its intensity. NaN makes every ordered
  // comparison false, so a test of the form "refuse if above the maximum" would let it through;
  // the check has to ask whether the value lies inside the range.
  world.lights = {point("Lamp", {0, 5, 0}, 800), point("Distant", {0, 0, -2e6f}, 800),
                  point("Dark", {0, 5, 0}, std::numeric_limits<float>::quiet_NaN())};
  // Needs a fixture of its own: `d` has already received its world geometry and would ignore this
  // one as a duplicate.
  Dispatcher g;
  g.send(M::WorldGeometry{std::move(world)});
  for (const char* name : {"Near", "Far", "Flat", "Huge", "Sky"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(g.log.count(fmt::format("World piece \"{}\" refused", name)),
              std::string_view(name) == "Near" ? 0u : 1u);
  }
  for (const char* name : {"Lamp", "Distant", "Dark"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(g.log.count(fmt::format("World light \"{}\" refused", name)),
              std::string_view(name) == "Lamp" ? 0u : 1u);
  }
}

// Repeats a whole string and not a single `char`, so that characters of two or three bytes can be
// repeated as well.
std::string repeat(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// A player's name shows alike on its nametag, in chat and on the scoreboard: on one line,
// without marks that reorder what follows, "Player {id}" when nothing is left of it, and cut to
// 64 bytes at a whole character where it is kept.
TEST(Dispatch, ANametagShowsTheNameChatAndTheScoreboardShow) {
  struct Case {
    const char* name;
    std::string sent, shown;
  };
  const std::string rlo = "\xE2\x80\xAE", rlm = "\xE2\x80\x8F", pdi = "\xE2\x81\xA9",
                    line_separator = "\xE2\x80\xA8";
  // The cut goes back to the last whole character. 63 letters and a two-byte character make 65
  // bytes; cutting at 64 would split the character, so 63 bytes remain. 40 two-byte letters make
  // 80 bytes, of which 32 letters fill the 64 exactly.
  const Case cases[] = {
      {"an empty name", "", "Player 7"},
      {"blanks and line breaks only", " \r\n\t ", "Player 7"},
      {"line breaks inside", "Ann\r\nServer: you are banned", "AnnServer: you are banned"},
      {"a line separator", "Ann" + line_separator + "Bea", "AnnBea"},
      {"bidirectional marks", rlo + "Ann" + rlm + "Bea" + pdi, "AnnBea"},
      {"64 bytes", repeat("a", 64), repeat("a", 64)},
      {"over 64 bytes", repeat("a", 70), repeat("a", 64)},
      {"a character across the 64th byte", fmt::format("{}\xC3\xA9", repeat("a", 63)),
       repeat("a", 63)},
      {"two-byte letters", repeat("\xD0\xB6", 40), repeat("\xD0\xB6", 32)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dispatcher d;
    // The name takes the normal way in through a join here, so its stored form is tested along
    // with the three places that show it.
    d.with_remote(PlayerId{7}, c.sent);
    d.send(M::ChatBroadcast{PlayerId{7}, "hi"});
    EXPECT_LE(d.state.player_names.at(PlayerId{7}).size(), ui::kMaxPlayerNameBytes);
    auto tags = d.with<gameplay::player::Nametag>();
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(d.world.get<engine::ui::Text>(tags[0])->value, c.shown);
    EXPECT_EQ(d.chat_lines(), (std::vector<std::string>{fmt::format("{} joined the game", c.shown),
                                                        fmt::format("{}: hi", c.shown)}));
    // What the scoreboard's row shows.
    EXPECT_EQ(ui::player_display_name(d.state, PlayerId{7}), c.shown);
  }
}

// The server's version and a shutdown reason reach the HUD as they are kept: on one line,
// without control or reordering characters, cut to 256 bytes at a whole character.
TEST(Dispatch, TheServerVersionAndAShutdownReasonAreKeptCleanedAndCut) {
  struct Case {
    const char* name;
    std::string sent, kept;
  };
  // Only the escape character itself is removed, so the harmless rest of the sequence, "[31m",
  // stays as text. For the cut, 255 letters and a two-byte character make 257 bytes and leave 255,
  // and 86 three-byte characters make 258 bytes, of which 85 characters, again 255 bytes, fit.
  const Case cases[] = {
      {"plain", "1.2 beta", "1.2 beta"},
      {"line breaks and an escape sequence", "1.2\r\n\x1b[31mrestart", "1.2[31mrestart"},
      {"a right-to-left override",
       "v\xE2\x80\xAE"
       "2.1",
       "v2.1"},
      {"malformed bytes", "a\xFF", "a\xEF\xBF\xBD"},
      {"256 bytes", repeat("v", 256), repeat("v", 256)},
      {"over 256 bytes", repeat("v", 300), repeat("v", 256)},
      {"a character across the 256th byte", fmt::format("{}\xC3\xA9", repeat("v", 255)),
       repeat("v", 255)},
      {"three-byte characters", repeat("\xE2\x82\xAC", 86), repeat("\xE2\x82\xAC", 85)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dispatcher d;
    d.send(M::Welcome{PlayerId{9}, 1, c.sent});
    EXPECT_EQ(d.state.server_version, c.kept);
    d.send(M::ServerShutdown{c.sent});
    // The limit applies to the reason alone. The prefix is added after the cut, so the status text
    // as a whole may be longer than 256 bytes.
    EXPECT_EQ(d.state.status_text, fmt::format("Server shutdown: {}", c.kept));
  }
}

}  // namespace
}  // namespace client::net
