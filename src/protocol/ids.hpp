#pragma once
// Id types: distinct wrappers around the integer that goes on the wire alone. `PlayerId` and
// `WorldObjectId` double as components of the entities they name.

#include <compare>
#include <concepts>
#include <cstdint>
#include <functional>
#include <tuple>
#include <type_traits>

#include "src/protocol/record_fields.hpp"

namespace quarvel::protocol {

struct PlayerId {
  std::uint64_t value = 0;
  auto operator<=>(const PlayerId&) const = default;
};

struct WorldObjectId {
  std::uint32_t value = 0;
  auto operator<=>(const WorldObjectId&) const = default;
};

struct AssetId {
  std::uint32_t value = 0;
  auto operator<=>(const AssetId&) const = default;
};

struct WeldId {
  std::uint32_t value = 0;
  auto operator<=>(const WeldId&) const = default;
};

struct RunningEffectId {
  std::uint64_t value = 0;
  auto operator<=>(const RunningEffectId&) const = default;
};

// Marks the player entity that this client controls.
struct LocalPlayer {};
// Marks the entities of the other players.
struct RemotePlayer {};

template <class T>
concept IdType = std::same_as<T, PlayerId> || std::same_as<T, WorldObjectId> ||
    std::same_as<T, AssetId> || std::same_as<T, WeldId> || std::same_as<T, RunningEffectId>;

template <class S>
requires IdType<std::remove_const_t<S>>
auto fields(S& s) {
  return std::tie(s.value);
}

}  // namespace quarvel::protocol

template <quarvel::protocol::IdType T>
struct std::hash<T> {
  std::size_t operator()(T id) const noexcept { return std::hash<decltype(id.value)>{}(id.value); }
};
