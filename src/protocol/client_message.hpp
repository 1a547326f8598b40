/*
 * Defines the client's messages as plain records gathered in one variant, with field lists through
 * which generic code reaches their members. Each record that has members gets a `fields` overload
 * tying them in declaration order; records without members have none. A new message therefore
 * needs a struct, an entry at the end of the variant, a new count in the assertion and, if it
 * carries data, a field list.
 */
#pragma once
// Everything a client sends to the game server. The index of `value` is the wire index; the
// three reserved variants are never sent and only keep the later indices in place.

#include <cstdint>
#include <string>
#include <tuple>
#include <variant>

#include "src/protocol/ids.hpp"
#include "src/protocol/player_records.hpp"
#include "src/protocol/record_fields.hpp"
#include "src/protocol/vector_types.hpp"
#include "src/protocol/world_object_records.hpp"

namespace quarvel::protocol {

// A default-constructed message holds the first alternative, a `JoinRequest` with an empty name.
struct ClientMessage {
  struct JoinRequest {
    std::string player_name;
    bool operator==(const JoinRequest&) const = default;
  };
  // The number in a reserved name is its position in the variant: 1, 2 and 6. They keep
  // `PlayerStateUpdate` at index 3 and `PhysgunGrab` at 7.
  struct Reserved1 {
    bool operator==(const Reserved1&) const = default;
  };
  struct Reserved2 {
    float a = 0, b = 0, c = 0, d = 0;
    bool e = false, f = false;
    std::uint64_t g = 0;
    bool operator==(const Reserved2&) const = default;
  };
  // `channel_for` puts this on the unreliable channel, so a single update may be lost.
  struct PlayerStateUpdate {
    PlayerState state;
    bool operator==(const PlayerStateUpdate&) const = default;
  };
  struct CigaretteActionRequest {
    CigaretteAction action;
    bool operator==(const CigaretteActionRequest&) const = default;
  };
  struct ChatSend {
    std::string text;
    bool operator==(const ChatSend&) const = default;
  };
  struct Reserved6 {
    std::uint64_t value = 0;
    bool operator==(const Reserved6&) const = default;
  };
  struct PhysgunGrab {
    WorldObjectId object_id;
    float hold_distance = 0;
    bool operator==(const PhysgunGrab&) const = default;
  };
  // With no members, the alternative held is the whole message.
  struct PhysgunRelease {
    bool operator==(const PhysgunRelease&) const = default;
  };
  // Carries no object id; of the four physgun messages only `PhysgunGrab` has one. It is also the
  // only one of them on the unreliable channel.
  struct PhysgunUpdate {
    Vec3 target_position;
    Quat target_rotation;
    bool operator==(const PhysgunUpdate&) const = default;
  };
  struct PhysgunFreeze {
    bool operator==(const PhysgunFreeze&) const = default;
  };
  struct AssetRequest {
    AssetId asset_id;
    bool operator==(const AssetRequest&) const = default;
  };
  struct SpawnObject {
    WorldObjectType object_type;
    Vec3 position;
    Quat rotation;
    bool operator==(const SpawnObject&) const = default;
  };
  struct FocusState {
    bool focused = false;  // the game window has the input focus
    bool operator==(const FocusState&) const = default;
  };
  struct Interact {
    WorldObjectId object_id;
    bool operator==(const Interact&) const = default;
  };
  struct RemoveObject {
    WorldObjectId object_id;
    bool operator==(const RemoveObject&) const = default;
  };
  struct WeldObjects {
    WorldObjectId first;
    WorldObjectId second;
    bool operator==(const WeldObjects&) const = default;
  };
  struct RemoveWelds {
    WorldObjectId object_id;  // every weld of this object
    bool operator==(const RemoveWelds&) const = default;
  };

  // The order is part of the wire format. Moving or inserting an entry shifts the indices behind
  // it, and the two ends would read each other's messages as different types. Counting from zero,
  // `JoinRequest` is 0, `ChatSend` is 5 and `RemoveWelds` is 17.
  std::variant<JoinRequest, Reserved1, Reserved2, PlayerStateUpdate, CigaretteActionRequest,
               ChatSend, Reserved6, PhysgunGrab, PhysgunRelease, PhysgunUpdate, PhysgunFreeze,
               AssetRequest, SpawnObject, FocusState, Interact, RemoveObject, WeldObjects,
               RemoveWelds>
      value;
  bool operator==(const ClientMessage&) const = default;
};

// Stops the build when an entry is added or removed without updating the count. Two swapped
// entries still make 18 and pass unnoticed.
static_assert(std::variant_size_v<decltype(ClientMessage::value)> == 18);

template <RecordOf<ClientMessage> S>
auto fields(S& s) {
  // `std::tie` copies nothing: the tuple refers to the members of `s` and must not outlive it.
  return std::tie(s.value);
}

// clang-format off
template <RecordOf<ClientMessage::JoinRequest> S> auto fields(S& s) { return std::tie(s.player_name); }
// A member left out of its list still compiles, but stays invisible to code that goes through
// `fields`.
template <RecordOf<ClientMessage::Reserved2> S> auto fields(S& s) { return std::tie(s.a, s.b, s.c, s.d, s.e, s.f, s.g); }
template <RecordOf<ClientMessage::PlayerStateUpdate> S> auto fields(S& s) { return std::tie(s.state); }
template <RecordOf<ClientMessage::CigaretteActionRequest> S> auto fields(S& s) { return std::tie(s.action); }
template <RecordOf<ClientMessage::ChatSend> S> auto fields(S& s) { return std::tie(s.text); }
template <RecordOf<ClientMessage::Reserved6> S> auto fields(S& s) { return std::tie(s.value); }
template <RecordOf<ClientMessage::PhysgunGrab> S> auto fields(S& s) { return std::tie(s.object_id, s.hold_distance); }
template <RecordOf<ClientMessage::PhysgunUpdate> S> auto fields(S& s) { return std::tie(s.target_position, s.target_rotation); }
template <RecordOf<ClientMessage::AssetRequest> S> auto fields(S& s) { return std::tie(s.asset_id); }
template <RecordOf<ClientMessage::SpawnObject> S> auto fields(S& s) { return std::tie(s.object_type, s.position, s.rotation); }
template <RecordOf<ClientMessage::FocusState> S> auto fields(S& s) { return std::tie(s.focused); }
template <RecordOf<ClientMessage::Interact> S> auto fields(S& s) { return std::tie(s.object_id); }
template <RecordOf<ClientMessage::RemoveObject> S> auto fields(S& s) { return std::tie(s.object_id); }
// Both ids have the same type, so the compiler would not notice them being swapped.
template <RecordOf<ClientMessage::WeldObjects> S> auto fields(S& s) { return std::tie(s.first, s.second); }
template <RecordOf<ClientMessage::RemoveWelds> S> auto fields(S& s) { return std::tie(s.object_id); }
// clang-format on

}  // namespace quarvel::protocol
