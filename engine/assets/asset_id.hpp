#pragma once
// Asset ids: a slot index in an `Assets<T>` collection with the generation of that slot, so an
// id of a freed asset never names the asset that reuses its slot. Ids are weak: holding one
// keeps nothing alive (a `Handle` does).

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/ecs/type_info.hpp"

namespace engine::assets {

struct AssetIndex {
  std::uint32_t index = UINT32_MAX;
  std::uint32_t generation = 0;
  friend bool operator==(const AssetIndex&, const AssetIndex&) = default;
};

template <class T>
struct AssetId {
  std::uint32_t index = UINT32_MAX;
  std::uint32_t generation = 0;

  bool is_valid() const { return index != UINT32_MAX; }
  AssetIndex slot() const { return {index, generation}; }
  // One number for maps and logs: generation in the high half.
  std::uint64_t bits() const { return (std::uint64_t{generation} << 32) | index; }
  friend bool operator==(const AssetId&, const AssetId&) = default;
};

// An id with its asset type, for code that handles assets of every type (the asset server).
struct UntypedAssetId {
  std::uint32_t type = UINT32_MAX;
  AssetIndex slot;

  template <class T>
  static UntypedAssetId of(AssetId<T> id) {
    return {detail::type_id<T>(), id.slot()};
  }
  template <class T>
  bool is() const {
    return type == detail::type_id<T>();
  }
  template <class T>
  AssetId<T> typed() const {
    return {slot.index, slot.generation};
  }
  friend bool operator==(const UntypedAssetId&, const UntypedAssetId&) = default;
};

}  // namespace engine::assets

template <class T>
struct std::hash<engine::assets::AssetId<T>> {
  std::size_t operator()(const engine::assets::AssetId<T>& id) const {
    return std::hash<std::uint64_t>{}(id.bits());
  }
};

template <>
struct std::hash<engine::assets::UntypedAssetId> {
  std::size_t operator()(const engine::assets::UntypedAssetId& id) const {
    const std::uint64_t bits = (std::uint64_t{id.slot.generation} << 32) | id.slot.index;
    return std::hash<std::uint64_t>{}(bits * 31 + id.type);
  }
};
