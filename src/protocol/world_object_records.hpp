#pragma once
// Dynamic world objects: their kind, their full state, and the masked change of one object
// within a state delta.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include "src/protocol/ids.hpp"
#include "src/protocol/record_fields.hpp"
#include "src/protocol/vector_types.hpp"

namespace quarvel::protocol {

// Also the component that tells what an object entity is.
struct WorldObjectType {
  struct Fritzbox {
    bool operator==(const Fritzbox&) const = default;
  };
  struct DynamicBox {
    bool operator==(const DynamicBox&) const = default;
  };
  struct FogMachine {
    bool operator==(const FogMachine&) const = default;
  };
  struct Poster {
    std::string url;  // the image shown on the poster
    bool operator==(const Poster&) const = default;
  };
  struct Custom {
    AssetId asset_id;  // the model
    bool operator==(const Custom&) const = default;
  };
  std::variant<Fritzbox, DynamicBox, FogMachine, Poster, Custom> value;
  bool operator==(const WorldObjectType&) const = default;
};

struct WorldObjectState {
  WorldObjectId id;
  WorldObjectType object_type;
  Vec3 position;
  Quat rotation;
  float scale = 1;
  bool frozen = false;
  std::optional<PlayerId> held_by;  // the physics-gun holder; absent when nobody holds it
  bool operator==(const WorldObjectState&) const = default;
};

// Presence bits of `WorldObjectDelta::flags`; bits 5 to 7 carry nothing.
inline constexpr std::uint8_t kDeltaPosition = 1 << 0;
inline constexpr std::uint8_t kDeltaRotation = 1 << 1;
inline constexpr std::uint8_t kDeltaScale = 1 << 2;
inline constexpr std::uint8_t kDeltaFrozen = 1 << 3;
inline constexpr std::uint8_t kDeltaHeldBy = 1 << 4;

// An absent part leaves the object's value unchanged. `held_by` holding an empty optional is
// different: the object was released. The encoder derives bits 0 to 4 from which parts are
// present and keeps bits 5 to 7 of `flags` as they are.
struct WorldObjectDelta {
  WorldObjectId id;
  std::uint8_t flags = 0;
  std::optional<Vec3> position;
  std::optional<Quat> rotation;
  std::optional<float> scale;
  std::optional<bool> frozen;
  std::optional<std::optional<PlayerId>> held_by;
  bool operator==(const WorldObjectDelta&) const = default;
};

template <RecordOf<WorldObjectType> S>
auto fields(S& s) {
  return std::tie(s.value);
}
template <RecordOf<WorldObjectType::Poster> S>
auto fields(S& s) {
  return std::tie(s.url);
}
template <RecordOf<WorldObjectType::Custom> S>
auto fields(S& s) {
  return std::tie(s.asset_id);
}
template <RecordOf<WorldObjectState> S>
auto fields(S& s) {
  return std::tie(s.id, s.object_type, s.position, s.rotation, s.scale, s.frozen, s.held_by);
}

}  // namespace quarvel::protocol
