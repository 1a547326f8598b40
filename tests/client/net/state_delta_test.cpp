/*
 * Checks how apply_state_delta merges a server delta into the client's entities and its
 * ClientState. Each test builds a fresh Scene, applies one or more deltas and reads the components
 * back from the entities. A delta counts only if its tick is above state.server_tick, so a test
 * that applies several in a row has to raise the tick each time. The later tests send non-finite
 * and out-of-range values, and use a log capture to check that a repeated bad value is reported
 * once while the entity keeps its last good one.
 */
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include <limits>

#include "engine/log/log.hpp"
#include "engine/transform/transform.hpp"
#include "src/bin/client/gameplay/player.hpp"
#include "src/bin/client/net/client.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "src/protocol/debug_format.hpp"

namespace client::net {
namespace {

namespace protocol = quarvel::protocol;
using namespace gameplay::player;
using Delta = protocol::ServerMessage::StateDelta;
using protocol::PlayerId;
using protocol::WorldObjectId;

// A remote player 7, this client's own id 5, and object 3 with a turned, scaled transform.
struct Scene {
  Scene() {
    // With 100 as the tick already applied, 101 is the lowest tick a test can use for a delta that
    // should take effect.
    state.server_tick = 100;
    state.local_player_id = PlayerId{5};
    remote = world.spawn(protocol::RemotePlayer{}, PlayerId{7}, engine::Transform{}, PlayerYaw{},
                         PlayerLookPitch{}, PlayerIsUrinating{}, PlayerEquippedWeapon{});
    // Shaped like a remote player, so only the id rule keeps a delta off it.
    local = world.spawn(protocol::RemotePlayer{}, PlayerId{5}, engine::Transform{}, PlayerYaw{},
                        PlayerLookPitch{}, PlayerIsUrinating{}, PlayerEquippedWeapon{});
    // One radian about Y, so that the rotation differs from the identity and a delta that reset it
    // by mistake would be noticed.
    engine::Transform turned;
    turned.rotation = glm::angleAxis(1.0f, glm::vec3(0, 1, 0));
    object = world.spawn(ServerWorldObject{}, WorldObjectId{3}, turned);
    // Deltas name ids, not entities, so each entity is also entered in the map for its kind.
    state.player_entities[PlayerId{7}] = remote;
    state.player_entities[PlayerId{5}] = local;
    state.world_objects[WorldObjectId{3}] = object;
  }
  // Dereferences the lookup unchecked, so the entity must have a Transform. The result refers to
  // the live component: copy what has to be compared across a later delta, as the rotation tests
  // do.
  const engine::Transform& transform(engine::Entity entity) {
    return *world.get<engine::Transform>(entity);
  }

  engine::World world;
  ClientState state;
  engine::Entity remote, local, object;
};

// Only the id and position vary. The view fields get fixed non-zero values, which the tests later
// look for in the remote player's components.
protocol::PlayerState player(PlayerId id, protocol::Vec3 position) {
  protocol::PlayerState p;
  p.id = id;
  p.position = position;
  p.yaw = 0.5f;
  p.look_pitch = -0.25f;
  p.is_urinating = true;
  p.equipped_weapon = protocol::EquippedWeapon::Cigarette;
  return p;
}

TEST(StateDelta, OnlyANewerTickIsApplied) {
  // One tick below, one equal to and one above the scene's 100. The equal one must be refused, so
  // a delta that arrives twice has no second effect.
  const std::pair<std::uint64_t, bool> cases[] = {{99, false}, {100, false}, {101, true}};
  for (auto [tick, applied] : cases) {
    SCOPED_TRACE(tick);
    Scene s;
    EXPECT_EQ(
        apply_state_delta(s.world, s.state, Delta{tick, {player(PlayerId{7}, {1, 2, 3})}, {}}),
        applied);
    // A refused delta must leave the stored tick alone too: tick 99 may not wind it back from 100.
    EXPECT_EQ(s.state.server_tick, applied ? tick : 100u);
    EXPECT_EQ(s.transform(s.remote).translation, applied ? glm::vec3(1, 2, 3) : glm::vec3(0));
  }
}

TEST(StateDelta, WritesRemotePlayersAndSkipsThisClientAndUnknownIds) {
  Scene s;
  // The three ids take three paths: 5 has an entity but is this client's own id, 7 is an ordinary
  // remote player, and 8 has no entity at all.
  apply_state_delta(s.world, s.state,
                    Delta{101,
                          {player(PlayerId{5}, {9, 9, 9}), player(PlayerId{7}, {1, 2, 3}),
                           player(PlayerId{8}, {4, 4, 4})},
                          {}});
  EXPECT_EQ(s.transform(s.local).translation, glm::vec3(0));
  EXPECT_EQ(s.world.get<PlayerYaw>(s.remote)->value, 0.5f);
  EXPECT_EQ(s.world.get<PlayerLookPitch>(s.remote)->value, -0.25f);
  EXPECT_TRUE(s.world.get<PlayerIsUrinating>(s.remote)->value);
  // The component holds the weapon as a plain number, and Cigarette has to arrive there as 3.
  EXPECT_EQ(s.world.get<PlayerEquippedWeapon>(s.remote)->value, 3);
  EXPECT_EQ(s.state.player_entities.size(), 2u);  // nothing spawned for player 8
}

TEST(StateDelta, ObjectsTakeOnlyThePartsPresent) {
  Scene s;
  const glm::quat turned = s.transform(s.object).rotation;
  // Position and rotation stay unset here. The frozen and held_by fields are filled in as well,
  // and must not disturb the transform.
  protocol::WorldObjectDelta scale_only{WorldObjectId{3}};
  scale_only.scale = 2.0f;
  scale_only.frozen = true;
  scale_only.held_by = std::optional<PlayerId>(PlayerId{7});
  apply_state_delta(s.world, s.state, Delta{101, {}, {scale_only}});
  // The message carries a single scale, which is spread over all three axes.
  EXPECT_EQ(s.transform(s.object).scale, glm::vec3(2.0f));
  EXPECT_EQ(s.transform(s.object).translation, glm::vec3(0));
  EXPECT_EQ(s.transform(s.object).rotation, turned);

  protocol::WorldObjectDelta moved{WorldObjectId{3}};
  moved.position = protocol::Vec3{1, 2, 3};
  // The protocol quaternion lists w last while the glm constructor takes it first, so {0, 0, 0, 1}
  // here and glm::quat(1, 0, 0, 0) below are both the identity.
  moved.rotation = protocol::Quat{0, 0, 0, 1};
  // Object 4 is not in the scene; its entry must be passed over without harm to object 3.
  apply_state_delta(s.world, s.state,
                    Delta{102, {}, {moved, protocol::WorldObjectDelta{WorldObjectId{4}}}});
  EXPECT_EQ(s.transform(s.object).translation, glm::vec3(1, 2, 3));
  EXPECT_EQ(s.transform(s.object).rotation, glm::quat(1, 0, 0, 0));
  // This delta had no scale, so the 2 from tick 101 still stands.
  EXPECT_EQ(s.transform(s.object).scale, glm::vec3(2.0f));
}

// A rotation the server sends broken leaves the one the entity had (a NaN one would spread to
// its children, its physics body and the camera following it), with one warning per entity
// however often it comes; a sound one that is merely not unit length is scaled to unit.
TEST(StateDelta, AnUnusableRotationKeepsTheOneItHadWithOneWarning) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // A zero quaternion has no length to divide by, and one NaN or infinite component is enough to
  // make the whole rotation unusable.
  const protocol::Quat broken[] = {{0, 0, 0, 0}, {kNan, 0, 0, 1}, {0, kInf, 0, 1}};
  for (const protocol::Quat& rotation : broken) {
    SCOPED_TRACE(protocol::quat_text(rotation));
    Scene s;
    engine::log::Capture log;
    const glm::quat turned = s.transform(s.object).rotation;
    // The same broken rotation comes twice under rising ticks, so both deltas are applied but only
    // the first may warn. The position beside it is good and must still be taken.
    for (std::uint64_t tick : {101, 102}) {
      protocol::WorldObjectDelta delta{WorldObjectId{3}};
      delta.position = protocol::Vec3{1, 2, 3};
      delta.rotation = rotation;
      apply_state_delta(s.world, s.state, Delta{tick, {}, {delta}});
    }
    EXPECT_EQ(s.transform(s.object).translation, glm::vec3(1, 2, 3));
    EXPECT_EQ(s.transform(s.object).rotation, turned);
    EXPECT_EQ(log.count("WorldObjectId(3) came with an unusable rotation"), 1u);

    protocol::WorldObjectDelta doubled{WorldObjectId{3}};
    // Length 2 along w alone, which becomes the identity once scaled to unit. It also shows that
    // an entity accepts a good rotation after two refused ones.
    doubled.rotation = protocol::Quat{0, 0, 0, 2};
    apply_state_delta(s.world, s.state, Delta{103, {}, {doubled}});
    EXPECT_EQ(s.transform(s.object).rotation, glm::quat(1, 0, 0, 0));
  }

  // The same rule for a player, whose rotation arrives as yaw and pitch. The sound delta at tick
  // 101 sets the 0.5 that the NaN yaw must not replace, while the new position is still taken.
  Scene s;
  engine::log::Capture log;
  apply_state_delta(s.world, s.state, Delta{101, {player(PlayerId{7}, {1, 2, 3})}, {}});
  for (std::uint64_t tick : {102, 103}) {
    protocol::PlayerState looking = player(PlayerId{7}, {4, 5, 6});
    looking.yaw = kNan;
    apply_state_delta(s.world, s.state, Delta{tick, {looking}, {}});
  }
  EXPECT_EQ(s.transform(s.remote).translation, glm::vec3(4, 5, 6));
  EXPECT_EQ(s.world.get<PlayerYaw>(s.remote)->value, 0.5f);
  EXPECT_EQ(s.world.get<PlayerLookPitch>(s.remote)->value, -0.25f);
  EXPECT_EQ(log.count("PlayerId(7) came with an unusable rotation"), 1u);
}

}  // namespace
TEST(StateDelta, APositionOrScaleOutsideAnyWorldKeepsWhatItHadWithOneWarningEach) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // A case sets either position or scale and leaves the other empty, so that just one kind of
  // warning is expected from it.
  struct Case {
    std::optional<protocol::Vec3> position;
    std::optional<float> scale;
    const char* warned;
  };
  // Finite values can be refused too: 1.5e6 on one axis, or a scale of 2.0e4. Zero and negative
  // scales count as unusable. These values lie beyond the limits and do not pin down where the
  // limits are.
  const Case cases[] = {
      {protocol::Vec3{kNan, 0, 0}, std::nullopt, "came with an unusable position"},
      {protocol::Vec3{0, -kInf, 0}, std::nullopt, "came with an unusable position"},
      {protocol::Vec3{0, 0, 1.5e6f}, std::nullopt, "came with an unusable position"},
      {std::nullopt, kNan, "came with an unusable scale"},
      {std::nullopt, 0.0f, "came with an unusable scale"},
      {std::nullopt, -1.0f, "came with an unusable scale"},
      {std::nullopt, 2.0e4f, "came with an unusable scale"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warned);
    Scene s;
    engine::log::Capture log;
    // Good values go in first, so that what is kept must be the last accepted delta's (1, 2, 3)
    // and 2, not what the object was spawned with.
    protocol::WorldObjectDelta fine{WorldObjectId{3}};
    fine.position = protocol::Vec3{1, 2, 3};
    fine.scale = 2.0f;
    apply_state_delta(s.world, s.state, Delta{101, {}, {fine}});
    for (std::uint64_t tick : {102, 103}) {
      protocol::WorldObjectDelta bad{WorldObjectId{3}};
      bad.position = c.position;
      bad.scale = c.scale;
      apply_state_delta(s.world, s.state, Delta{tick, {}, {bad}});
    }
    EXPECT_EQ(s.transform(s.object).translation, glm::vec3(1, 2, 3));
    EXPECT_EQ(s.transform(s.object).scale, glm::vec3(2.0f));
    EXPECT_EQ(log.count(std::string("WorldObjectId(3) ") + c.warned), 1u);
  }

  // For a player the kept position is the one from tick 101, and the warning names the PlayerId
  // instead.
  Scene s;
  engine::log::Capture log;
  apply_state_delta(s.world, s.state, Delta{101, {player(PlayerId{7}, {1, 2, 3})}, {}});
  for (std::uint64_t tick : {102, 103}) {
    apply_state_delta(s.world, s.state, Delta{tick, {player(PlayerId{7}, {kNan, 2, 3})}, {}});
  }
  EXPECT_EQ(s.transform(s.remote).translation, glm::vec3(1, 2, 3));
  EXPECT_EQ(log.count("PlayerId(7) came with an unusable position"), 1u);
}

}  // namespace client::net
