/*
 * Makes each message from its index in the run, so between calls only the counter and the end flag
 * change, and the same settings give the same flood again. FloodRun::next asks flood_message for
 * the next one, and the helpers turn the index into ids, places, bad values and text. Once
 * flood_message has nothing left, next gives the closing chat line a single time.
 */
#include "tests/support/test_server/flood.hpp"

#include <array>
#include <limits>

namespace test {
namespace {

namespace protocol = quarvel::protocol;
using protocol::PlayerId;
using protocol::ServerMessage;
using protocol::WorldObjectId;

constexpr float kInf = std::numeric_limits<float>::infinity();
// What a broken or hostile server puts where numbers go.
constexpr std::array<float, 5> kAbsurd{std::numeric_limits<float>::quiet_NaN(), kInf, -kInf, 1e38f,
                                       -1e38f};

// Ids far from the scenario's own players and objects.
PlayerId flood_player(std::uint64_t i) {
  return PlayerId{1'000'000 + i};
}
WorldObjectId flood_object(std::uint64_t i) {
  return WorldObjectId{static_cast<std::uint32_t>(1'000'000 + i)};
}

// Rows of 1000 run along x and follow each other along z: box 2345 stands at x = 1035, z = 6.
// After a million boxes the places repeat under new ids.
protocol::WorldObjectState box(std::uint64_t i) {
  protocol::WorldObjectState object;
  object.id = flood_object(i);
  object.object_type = protocol::WorldObjectType{protocol::WorldObjectType::DynamicBox{}};
  // Three metres apart over a few square kilometres, as a full world would be, above the ground.
  object.position = {3.0f * static_cast<float>(i % 1000), 1.0f,
                     3.0f * static_cast<float>(i / 1000 % 1000)};
  object.rotation = {0, 0, 0, 1};
  object.scale = 1;
  return object;
}

// The bad value changes with every index and the broken field with every fifth, so 20 boxes cover
// all pairings. Box 7 takes kAbsurd[2], which is -inf, and 7 / 5 = 1 puts it in the rotation
// alone.
protocol::WorldObjectState absurd_box(std::uint64_t i) {
  protocol::WorldObjectState object = box(i);
  const float bad = kAbsurd[i % kAbsurd.size()];
  // Each value broken alone in turn, then all of them.
  switch (i / kAbsurd.size() % 4) {
    case 0:
      object.position = {bad, 1.0f, 0.0f};
      break;
    case 1:
      object.rotation = {bad, 0.0f, 0.0f, 1.0f};
      break;
    case 2:
      object.scale = bad;
      break;
    default:
      object.position = {bad, bad, bad};
      object.rotation = {bad, bad, bad, bad};
      object.scale = bad;
  }
  return object;
}

protocol::PlayerState absurd_player(std::uint64_t i) {
  protocol::PlayerState player;
  player.id = flood_player(i);
  const float bad = kAbsurd[i % kAbsurd.size()];
  player.position = {bad, bad, bad};
  player.velocity = {bad, bad, bad};
  player.yaw = bad;
  player.look_pitch = bad;
  return player;
}

// Eight characters replace eight, so the length stays exactly `size`. The closing digit tells
// neighbouring texts apart: size 12 with i = 27 ends in "xxx7". Sizes up to 8 get no control
// characters, and 0 gives an empty text.
std::string filler(std::uint64_t size, std::uint64_t i) {
  std::string text(size, 'x');
  // Control characters and a line break, which no log line or label may keep.
  if (size > 8) text.replace(0, 8, "\x1b[31m\n\r\t");
  if (!text.empty()) text.back() = static_cast<char>('0' + i % 10);
  return text;
}

}  // namespace

FloodRun::FloodRun(Flood flood, PlayerId joiner, std::uint64_t first_tick)
    : flood_(flood), joiner_(joiner), tick_(first_tick) {}

std::optional<ServerMessage> FloodRun::next() {
  if (over_) return std::nullopt;
  auto message = flood_message();
  if (message) return message;
  // The client shows this line once it has taken everything before it.
  over_ = true;
  return ServerMessage{ServerMessage::ScriptChat{std::string(kFloodOver), std::nullopt}};
}

std::optional<ServerMessage> FloodRun::flood_message() {
  const std::uint64_t n = flood_.count;
  const std::uint64_t i = sent_++;
  switch (flood_.kind) {
    case FloodKind::Snapshot: {
      // The whole flood is one message, built in memory at once. A count of 0 still sends it,
      // without boxes.
      if (i > 0) return std::nullopt;
      ServerMessage::StateSnapshot snapshot;
      snapshot.tick = tick_;
      snapshot.world_objects.reserve(n);
      for (std::uint64_t k = 0; k < n; ++k) snapshot.world_objects.push_back(box(k));
      snapshot.players.reserve(flood_.size);
      for (std::uint64_t k = 0; k < flood_.size; ++k) {
        protocol::PlayerState player;
        player.id = flood_player(k);
        player.position = {static_cast<float>(k % 100), 1.0f, 5.0f};
        snapshot.players.push_back(player);
      }
      return ServerMessage{std::move(snapshot)};
    }
    case FloodKind::Spawns:
      if (i >= n) return std::nullopt;
      return ServerMessage{ServerMessage::WorldObjectSpawned{box(i)}};
    case FloodKind::Absurd: {
      // Joins, then spawns, then one snapshot, then one delta per player and object.
      if (i < n) return ServerMessage{ServerMessage::PlayerJoined{flood_player(i), "Absurd", {}}};
      if (i < 2 * n) return ServerMessage{ServerMessage::WorldObjectSpawned{absurd_box(i - n)}};
      // With n = 3, joins are i = 0 to 2, spawns 3 to 5, this snapshot 6 and deltas 7 to 9. With n
      // = 0 only the snapshot is sent.
      if (i == 2 * n) {
        ServerMessage::StateSnapshot snapshot;
        snapshot.tick = tick_;
        snapshot.players.push_back(absurd_player(0));
        snapshot.players.back().id = joiner_;
        for (std::uint64_t k = 0; k < n; ++k) {
          snapshot.players.push_back(absurd_player(k));
          // Holds objects 1 to n, while the spawns were 0 to n - 1, so object 0 is absent and
          // object n is new.
          snapshot.world_objects.push_back(absurd_box(k + 1));
        }
        return ServerMessage{std::move(snapshot)};
      }
      if (i < 3 * n + 1) {
        const std::uint64_t k = i - 2 * n - 1;
        ServerMessage::StateDelta delta;
        // Ticks go up by one from the snapshot's, so each delta is newer than what came before it.
        delta.tick = tick_ + 1 + k;
        delta.players.push_back(absurd_player(k));
        // Taken one index ahead, so an object gets a different bad value than at its spawn: object
        // 0 came with NaN and now gets +inf.
        const protocol::WorldObjectState bad = absurd_box(k + 1);
        protocol::WorldObjectDelta object;
        object.id = flood_object(k);
        object.position = bad.position;
        object.rotation = bad.rotation;
        object.scale = bad.scale;
        delta.world_objects.push_back(object);
        return ServerMessage{std::move(delta)};
      }
      return std::nullopt;
    }
    case FloodKind::Texts:
      if (i >= 2 * n) return std::nullopt;
      if (i % 2 == 0)
        return ServerMessage{
            ServerMessage::PlayerJoined{flood_player(i / 2), filler(flood_.size, i), {}}};
      return ServerMessage{ServerMessage::ServerShutdown{filler(flood_.size, i)}};
    case FloodKind::Joins:
      if (i >= n) return std::nullopt;
      return ServerMessage{
          ServerMessage::PlayerJoined{flood_player(i), filler(flood_.size, i), {}}};
    case FloodKind::AssetLists: {
      if (i >= n) return std::nullopt;
      ServerMessage::AssetList list;
      list.assets.reserve(flood_.size);
      for (std::uint64_t k = 0; k < flood_.size; ++k) {
        // Numbering runs on across the lists, so their entries differ: with a size of 50, entry 7
        // of list 2 is 107.
        const std::uint64_t id = i * flood_.size + k;
        list.assets.push_back(protocol::AssetMetadata{
            protocol::AssetId{static_cast<std::uint32_t>(id)},
            "flood/" + std::to_string(id) + ".glb", 1000, id, std::nullopt});
      }
      return ServerMessage{std::move(list)};
    }
    case FloodKind::Sounds:
      if (i >= 2 * n) return std::nullopt;
      // Even indexes serve as effect ids, 0, 2, 4 and so on, so each StartSound begins a new
      // effect.
      if (i % 2 == 0)
        return ServerMessage{ServerMessage::StartSound{protocol::RunningEffectId{i},
                                                       "flood.ogg",
                                                       {0.0f, 1.0f, 0.0f},
                                                       1.0f,
                                                       i % 4 == 0,
                                                       std::nullopt}};
      return ServerMessage{
          ServerMessage::ScriptPlaySound{"flood.ogg", {0.0f, 1.0f, 0.0f}, 1.0f, std::nullopt}};
    case FloodKind::Actions: {
      if (i >= 3 * n) return std::nullopt;
      // Parity picks the player and i % 3 the action, so six messages in a row give each action
      // once to the joiner and once to a flood player. For i = 7, player 1,000,007 grabs object
      // 1,000,007.
      const PlayerId player = i % 2 == 0 ? joiner_ : flood_player(i % 1000);
      switch (i % 3) {
        case 0:
          return ServerMessage{ServerMessage::PlayerMounted{player, flood_object(i % 100), 0}};
        case 1:
          return ServerMessage{ServerMessage::ObjectGrabbed{flood_object(i % 100), player}};
        default:
          return ServerMessage{ServerMessage::PlayerActionBroadcast{
              player, protocol::CigaretteAction{protocol::CigaretteAction::FlickAsh{}}}};
      }
    }
    case FloodKind::Chat:
      if (i >= n) return std::nullopt;
      return ServerMessage{ServerMessage::ChatBroadcast{joiner_, filler(flood_.size, i)}};
  }
  // Reached only when the kind is none of the listed values; next then goes straight to the
  // closing line.
  return std::nullopt;
}

}  // namespace test
