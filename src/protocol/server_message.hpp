/*
 * Defines one struct per kind of server message, gathered in a single variant that `ServerMessage`
 * wraps. The codec reaches the contents through the `fields` overloads at the end: the one for
 * `ServerMessage` hands over the variant, and the one for the alternative it holds hands over that
 * struct's members. Two orders are therefore wire format: the alternatives within the variant and
 * the members within each tie. A change to either breaks peers built with the old order, even
 * though encoding and decoding here would still agree with each other.
 */
#pragma once
// Everything the game server sends to a client. The index of `value` is the wire index.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "src/protocol/asset_records.hpp"
#include "src/protocol/ids.hpp"
#include "src/protocol/player_records.hpp"
#include "src/protocol/record_fields.hpp"
#include "src/protocol/server_metrics.hpp"
#include "src/protocol/sound_records.hpp"
#include "src/protocol/vector_types.hpp"
#include "src/protocol/world_geometry_records.hpp"
#include "src/protocol/world_object_records.hpp"

namespace quarvel::protocol {

struct ServerMessage {
  // The first variant has no member initializers: the compiler would otherwise not see it as
  // default-constructible inside the still incomplete enclosing type. Initialise with `{}`.
  struct Welcome {
    PlayerId player_id;  // the id the server gave this client
    // Has no initializer, so `Welcome w;` leaves it indeterminate, while `Welcome{}` makes it
    // zero.
    std::uint64_t server_tick;
    std::string server_version;
    bool operator==(const Welcome&) const = default;
  };
  struct PlayerJoined {
    PlayerId id;
    std::string name;
    std::array<float, 3> color{};
    bool operator==(const PlayerJoined&) const = default;
  };
  struct PlayerLeft {
    PlayerId player_id;
    bool operator==(const PlayerLeft&) const = default;
  };
  // Carries complete records for players and objects alike, so it can be applied without any
  // earlier state.
  struct StateSnapshot {
    std::uint64_t tick = 0;
    std::vector<PlayerState> players;
    std::vector<WorldObjectState> world_objects;
    bool operator==(const StateSnapshot&) const = default;
  };
  // Differs from `StateSnapshot` only in its objects: players are still sent as whole
  // `PlayerState` records, while objects carry just the parts their flags name.
  struct StateDelta {
    std::uint64_t tick = 0;
    std::vector<PlayerState> players;
    // Goes through the specialised vector codec. One delta takes 5 bytes for id and flags plus its
    // parts: 17 with a position alone, and at most 47 with every part and a holder.
    std::vector<WorldObjectDelta> world_objects;
    bool operator==(const StateDelta&) const = default;
  };
  struct WorldObjectSpawned {
    WorldObjectState object;
    bool operator==(const WorldObjectSpawned&) const = default;
  };
  struct WorldObjectRemoved {
    WorldObjectId object_id;
    bool operator==(const WorldObjectRemoved&) const = default;
  };
  struct ObjectGrabbed {
    WorldObjectId object_id;
    PlayerId player_id;  // who grabbed it
    bool operator==(const ObjectGrabbed&) const = default;
  };
  // Names no player, unlike `ObjectGrabbed`; a receiver that needs the former holder must have
  // kept it from earlier messages.
  struct ObjectReleased {
    WorldObjectId object_id;
    bool operator==(const ObjectReleased&) const = default;
  };
  struct ObjectFrozen {
    WorldObjectId object_id;
    bool frozen = false;  // false: unfrozen
    bool operator==(const ObjectFrozen&) const = default;
  };
  struct AssetList {
    std::vector<AssetMetadata> assets;  // every asset the server offers
    bool operator==(const AssetList&) const = default;
  };
  struct WorldGeometry {
    WorldGeometryDef world;
    bool operator==(const WorldGeometry&) const = default;
  };
  // Announces a transfer whose pieces follow as `AssetChunk` and end with `AssetComplete`;
  // `asset_id` is what links the three.
  struct AssetStart {
    AssetId asset_id;
    std::uint64_t total_size = 0;
    bool operator==(const AssetStart&) const = default;
  };
  struct AssetChunk {
    AssetId asset_id;
    // Counted in bytes of the whole asset: a chunk at offset 4096 with 1024 bytes of data covers
    // bytes 4096 to 5119.
    std::uint64_t offset = 0;  // where this chunk starts within the asset
    std::vector<std::uint8_t> data;
    bool operator==(const AssetChunk&) const = default;
  };
  // Carries neither size nor checksum, so a receiver can judge completeness only against the
  // `total_size` given by `AssetStart`.
  struct AssetComplete {
    AssetId asset_id;
    bool operator==(const AssetComplete&) const = default;
  };
  struct ChatBroadcast {
    PlayerId player_id;  // the sender
    std::string text;
    bool operator==(const ChatBroadcast&) const = default;
  };
  struct ScriptChat {
    std::string message;
    std::optional<PlayerId> target;  // this client shows every line and ignores the target
    bool operator==(const ScriptChat&) const = default;
  };
  struct Pong {
    std::uint64_t timestamp_ms = 0;  // milliseconds since the UNIX epoch
    std::uint64_t server_value = 0;  // the server's own; this client ignores it
    bool operator==(const Pong&) const = default;
  };
  struct ServerShutdown {
    std::string reason;
    bool operator==(const ServerShutdown&) const = default;
  };
  struct PlayerFlag {
    PlayerId player_id;
    bool focused = false;  // that player's window has the input focus
    bool operator==(const PlayerFlag&) const = default;
  };
  struct PlayerValues {
    // A vector of pairs and not a map: the type permits the same player twice, and two lists with
    // the same pairs in a different order compare unequal.
    std::vector<std::pair<PlayerId, std::uint32_t>> pings;  // milliseconds per player
    bool operator==(const PlayerValues&) const = default;
  };
  // Has no `RunningEffectId`, so a later `StopSound` cannot refer to it; `StartSound` is the form
  // that can be stopped.
  struct ScriptPlaySound {
    std::string sound;
    Vec3 position;
    float volume = 1;
    std::optional<PlayerId> player_id;  // present: only that player's client plays it
    bool operator==(const ScriptPlaySound&) const = default;
  };
  struct ScriptPlaySoundAttached {
    std::string sound;
    WorldObjectId object_id;  // the object the sound follows
    float volume = 1;
    float range = 0;
    bool operator==(const ScriptPlaySoundAttached&) const = default;
  };
  struct ScriptSpawnEffect {
    std::string effect_type;  // particle-effect name
    Vec3 position;
    float scale = 1;
    // Absent is not the same as black: an empty optional gives no color at all, while {0, 0, 0} is
    // a color.
    std::optional<std::array<float, 3>> color;
    bool operator==(const ScriptSpawnEffect&) const = default;
  };
  struct PlayerMounted {
    PlayerId player_id;
    WorldObjectId object_id;  // the seat object
    std::uint8_t seat_index = 0;
    bool operator==(const PlayerMounted&) const = default;
  };
  // Carries no seat index, so the seat that was left is known only from the matching
  // `PlayerMounted`.
  struct PlayerDismounted {
    PlayerId player_id;
    WorldObjectId object_id;
    bool operator==(const PlayerDismounted&) const = default;
  };
  struct RunningEffects {
    std::vector<RunningEffect> effects;
    std::uint64_t server_time_ms = 0;  // the server clock when the list was made
    bool operator==(const RunningEffects&) const = default;
  };
  struct StopSound {
    RunningEffectId id;
    bool operator==(const StopSound&) const = default;
  };
  struct StartSound {
    RunningEffectId id;  // the key of a later StopSound
    std::string sound;
    Vec3 position;
    float volume = 1;
    bool looping = false;
    // An empty optional means that no duration was given, which stays distinct from a duration of
    // 0.
    std::optional<std::uint64_t> duration_ms;
    bool operator==(const StartSound&) const = default;
  };
  // `StartSound` with an object and a range in place of a fixed position; the id serves
  // `StopSound` in the same way.
  struct StartSoundAttached {
    RunningEffectId id;
    std::string sound;
    WorldObjectId object_id;
    float volume = 1;
    float range = 0;
    bool looping = false;
    std::optional<std::uint64_t> duration_ms;
    bool operator==(const StartSoundAttached&) const = default;
  };
  struct ServerMetrics {
    ServerPerformanceMetrics metrics;
    bool operator==(const ServerMetrics&) const = default;
  };
  struct WeldCreated {
    WeldId weld_id;
    WorldObjectId first;
    WorldObjectId second;
    bool operator==(const WeldCreated&) const = default;
  };
  struct WeldRemoved {
    WeldId weld_id;
    bool operator==(const WeldRemoved&) const = default;
  };
  // Lists no weld ids, unlike `WeldRemoved`. A receiver that tracks welds has to find them by
  // comparing `object_id` with both ends recorded from `WeldCreated`.
  struct WeldsRemoved {
    WorldObjectId object_id;
    std::uint32_t count = 0;  // welds removed from that object
    bool operator==(const WeldsRemoved&) const = default;
  };
  // Reports a single step, and `action` is itself a variant with an index of its own, so the order
  // of the alternatives in `CigaretteAction` matters to peers too.
  struct PlayerActionBroadcast {
    PlayerId player_id;
    CigaretteAction action;
    bool operator==(const PlayerActionBroadcast&) const = default;
  };
  // Gives the resulting state as a whole, so it can be applied without having seen the actions
  // that led to it.
  struct PlayerAnimationStateSync {
    PlayerId player_id;
    PlayerAnimationState state;
    bool operator==(const PlayerAnimationStateSync&) const = default;
  };

  // Position is the wire index: `Welcome` is 0, `StateDelta` 4 and `PlayerAnimationStateSync` 35.
  // Inserting or moving an alternative renumbers those after it, so a peer would read one message
  // as another. A default-constructed message holds a `Welcome`.
  std::variant<Welcome, PlayerJoined, PlayerLeft, StateSnapshot, StateDelta, WorldObjectSpawned,
               WorldObjectRemoved, ObjectGrabbed, ObjectReleased, ObjectFrozen, AssetList,
               WorldGeometry, AssetStart, AssetChunk, AssetComplete, ChatBroadcast, ScriptChat,
               Pong, ServerShutdown, PlayerFlag, PlayerValues, ScriptPlaySound,
               ScriptPlaySoundAttached, ScriptSpawnEffect, PlayerMounted, PlayerDismounted,
               RunningEffects, StopSound, StartSound, StartSoundAttached, ServerMetrics,
               WeldCreated, WeldRemoved, WeldsRemoved, PlayerActionBroadcast,
               PlayerAnimationStateSync>
      value;
  // Compares the held alternative first, then its members. Floats compare by value, so a message
  // that contains a NaN is unequal even to its own copy.
  bool operator==(const ServerMessage&) const = default;
};

// Catches an alternative added or dropped by accident, but not two that have changed places.
static_assert(std::variant_size_v<decltype(ServerMessage::value)> == 36);

// For a const message `S` is deduced as const and the tie holds const references, for encoding;
// otherwise the references are writable and decoding fills the message through them.
template <RecordOf<ServerMessage> S>
auto fields(S& s) {
  return std::tie(s.value);
}

// clang-format off
template <RecordOf<ServerMessage::Welcome> S> auto fields(S& s) { return std::tie(s.player_id, s.server_tick, s.server_version); }
template <RecordOf<ServerMessage::PlayerJoined> S> auto fields(S& s) { return std::tie(s.id, s.name, s.color); }
template <RecordOf<ServerMessage::PlayerLeft> S> auto fields(S& s) { return std::tie(s.player_id); }
template <RecordOf<ServerMessage::StateSnapshot> S> auto fields(S& s) { return std::tie(s.tick, s.players, s.world_objects); }
template <RecordOf<ServerMessage::StateDelta> S> auto fields(S& s) { return std::tie(s.tick, s.players, s.world_objects); }
template <RecordOf<ServerMessage::WorldObjectSpawned> S> auto fields(S& s) { return std::tie(s.object); }
template <RecordOf<ServerMessage::WorldObjectRemoved> S> auto fields(S& s) { return std::tie(s.object_id); }
// The object comes before the player here, while `PlayerMounted` and `PlayerDismounted` put the
// player first.
template <RecordOf<ServerMessage::ObjectGrabbed> S> auto fields(S& s) { return std::tie(s.object_id, s.player_id); }
template <RecordOf<ServerMessage::ObjectReleased> S> auto fields(S& s) { return std::tie(s.object_id); }
template <RecordOf<ServerMessage::ObjectFrozen> S> auto fields(S& s) { return std::tie(s.object_id, s.frozen); }
template <RecordOf<ServerMessage::AssetList> S> auto fields(S& s) { return std::tie(s.assets); }
template <RecordOf<ServerMessage::WorldGeometry> S> auto fields(S& s) { return std::tie(s.world); }
template <RecordOf<ServerMessage::AssetStart> S> auto fields(S& s) { return std::tie(s.asset_id, s.total_size); }
template <RecordOf<ServerMessage::AssetChunk> S> auto fields(S& s) { return std::tie(s.asset_id, s.offset, s.data); }
template <RecordOf<ServerMessage::AssetComplete> S> auto fields(S& s) { return std::tie(s.asset_id); }
template <RecordOf<ServerMessage::ChatBroadcast> S> auto fields(S& s) { return std::tie(s.player_id, s.text); }
template <RecordOf<ServerMessage::ScriptChat> S> auto fields(S& s) { return std::tie(s.message, s.target); }
// Both members are 64-bit integers, so swapping them would compile and still round-trip, yet
// exchange the two values for a peer.
template <RecordOf<ServerMessage::Pong> S> auto fields(S& s) { return std::tie(s.timestamp_ms, s.server_value); }
template <RecordOf<ServerMessage::ServerShutdown> S> auto fields(S& s) { return std::tie(s.reason); }
template <RecordOf<ServerMessage::PlayerFlag> S> auto fields(S& s) { return std::tie(s.player_id, s.focused); }
template <RecordOf<ServerMessage::PlayerValues> S> auto fields(S& s) { return std::tie(s.pings); }
template <RecordOf<ServerMessage::ScriptPlaySound> S> auto fields(S& s) { return std::tie(s.sound, s.position, s.volume, s.player_id); }
// Volume precedes range; both are floats, so the compiler would not notice a swap.
template <RecordOf<ServerMessage::ScriptPlaySoundAttached> S> auto fields(S& s) { return std::tie(s.sound, s.object_id, s.volume, s.range); }
template <RecordOf<ServerMessage::ScriptSpawnEffect> S> auto fields(S& s) { return std::tie(s.effect_type, s.position, s.scale, s.color); }
template <RecordOf<ServerMessage::PlayerMounted> S> auto fields(S& s) { return std::tie(s.player_id, s.object_id, s.seat_index); }
template <RecordOf<ServerMessage::PlayerDismounted> S> auto fields(S& s) { return std::tie(s.player_id, s.object_id); }
template <RecordOf<ServerMessage::RunningEffects> S> auto fields(S& s) { return std::tie(s.effects, s.server_time_ms); }
template <RecordOf<ServerMessage::StopSound> S> auto fields(S& s) { return std::tie(s.id); }
template <RecordOf<ServerMessage::StartSound> S> auto fields(S& s) { return std::tie(s.id, s.sound, s.position, s.volume, s.looping, s.duration_ms); }
// Must name every member: one left out of the tie is neither sent nor read, and keeps whatever
// value it had after decoding.
template <RecordOf<ServerMessage::StartSoundAttached> S> auto fields(S& s) { return std::tie(s.id, s.sound, s.object_id, s.volume, s.range, s.looping, s.duration_ms); }
template <RecordOf<ServerMessage::ServerMetrics> S> auto fields(S& s) { return std::tie(s.metrics); }
// `first` and `second` share a type, so only this order tells a peer which end is which.
template <RecordOf<ServerMessage::WeldCreated> S> auto fields(S& s) { return std::tie(s.weld_id, s.first, s.second); }
template <RecordOf<ServerMessage::WeldRemoved> S> auto fields(S& s) { return std::tie(s.weld_id); }
template <RecordOf<ServerMessage::WeldsRemoved> S> auto fields(S& s) { return std::tie(s.object_id, s.count); }
template <RecordOf<ServerMessage::PlayerActionBroadcast> S> auto fields(S& s) { return std::tie(s.player_id, s.action); }
template <RecordOf<ServerMessage::PlayerAnimationStateSync> S> auto fields(S& s) { return std::tie(s.player_id, s.state); }
// clang-format on

}  // namespace quarvel::protocol
