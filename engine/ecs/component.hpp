#pragma once
// How a component type is stored. By default in tables: the components of entities that have
// the same set of components sit together, row by row, so a query walks plain arrays. A
// component added and removed often (a tag, a toggled flag) can ask for a sparse set instead,
// so toggling it moves none of the entity's other components:
//
//   struct Hovered {
//     static constexpr auto storage = engine::StorageKind::SparseSet;
//   };

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>

#include "engine/ecs/type_info.hpp"

namespace engine {

enum class StorageKind { Table, SparseSet };

template <class C>
constexpr StorageKind storage_kind() {
  if constexpr (requires { C::storage; }) {
    return C::storage;
  } else {
    return StorageKind::Table;
  }
}

template <class C>
constexpr bool is_sparse = storage_kind<C>() == StorageKind::SparseSet;

namespace detail {

// What a table column needs to hold values of a type it does not know.
struct ComponentInfo {
  uint32_t id = 0;
  std::string_view name;
  size_t size = 0;
  size_t align = 0;
  // Values move with memcpy and end without a destructor.
  bool trivial = false;
  // Moves `count` values from `from` into uninitialised `to` and ends the originals.
  void (*relocate)(void* to, void* from, size_t count) = nullptr;
  void (*destroy)(void* value) = nullptr;
};

template <class C>
const ComponentInfo& component_info() {
  static_assert(alignof(C) <= alignof(std::max_align_t), "over-aligned components are not stored");
  static const ComponentInfo info{
      component_id<C>(),
      type_name<C>(),
      sizeof(C),
      alignof(C),
      std::is_trivially_copyable_v<C> && std::is_trivially_destructible_v<C>,
      [](void* to, void* from, size_t count) {
        if constexpr (std::is_trivially_copyable_v<C>) {
          if (count > 0) std::memcpy(to, from, count * sizeof(C));
        } else {
          C* source = static_cast<C*>(from);
          C* target = static_cast<C*>(to);
          for (size_t i = 0; i < count; ++i) {
            ::new (target + i) C(std::move(source[i]));
            source[i].~C();
          }
        }
      },
      [](void* value) { static_cast<C*>(value)->~C(); },
  };
  return info;
}

}  // namespace detail
}  // namespace engine
