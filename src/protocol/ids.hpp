#pragma once
// Id types: distinct wrappers around the integer that goes on the wire alone. `PlayerId` and
// `WorldObjectId` double as components of the entities they name.

#include <compare>
#include <cstdint>
#include <functional>
#include <tuple>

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

template <RecordOf<PlayerId> S>
auto fields(S& s) {
  return std::tie(s.value);
}
template <RecordOf<WorldObjectId> S>
auto fields(S& s) {
  return std::tie(s.value);
}
template <RecordOf<AssetId> S>
auto fields(S& s) {
  return std::tie(s.value);
}
template <RecordOf<WeldId> S>
auto fields(S& s) {
  return std::tie(s.value);
}
template <RecordOf<RunningEffectId> S>
auto fields(S& s) {
  return std::tie(s.value);
}

}  // namespace quarvel::protocol

template <>
struct std::hash<quarvel::protocol::PlayerId> {
  std::size_t operator()(quarvel::protocol::PlayerId id) const noexcept {
    return std::hash<std::uint64_t>{}(id.value);
  }
};
template <>
struct std::hash<quarvel::protocol::WorldObjectId> {
  std::size_t operator()(quarvel::protocol::WorldObjectId id) const noexcept {
    return std::hash<std::uint32_t>{}(id.value);
  }
};
template <>
struct std::hash<quarvel::protocol::AssetId> {
  std::size_t operator()(quarvel::protocol::AssetId id) const noexcept {
    return std::hash<std::uint32_t>{}(id.value);
  }
};
template <>
struct std::hash<quarvel::protocol::WeldId> {
  std::size_t operator()(quarvel::protocol::WeldId id) const noexcept {
    return std::hash<std::uint32_t>{}(id.value);
  }
};
template <>
struct std::hash<quarvel::protocol::RunningEffectId> {
  std::size_t operator()(quarvel::protocol::RunningEffectId id) const noexcept {
    return std::hash<std::uint64_t>{}(id.value);
  }
};
