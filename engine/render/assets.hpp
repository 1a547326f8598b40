#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace engine::render {

/// A typed, generational reference into an `Assets<T>` collection; stale handles resolve to
/// nothing.
template <class T>
struct Handle {
  std::uint32_t index = UINT32_MAX;
  std::uint32_t generation = 0;

  bool is_valid() const { return index != UINT32_MAX; }
  friend bool operator==(const Handle&, const Handle&) = default;
};

/// A resource holding every asset of one type (meshes, materials, images). Each slot carries a
/// version that `get_mut` bumps, so the renderer re-uploads only what changed.
template <class T>
class Assets {
 public:
  Handle<T> add(T value) {
    if (!free_.empty()) {
      std::uint32_t index = free_.back();
      free_.pop_back();
      Slot& slot = slots_[index];
      slot.value = std::move(value);
      ++slot.version;
      return {index, slot.generation};
    }
    slots_.push_back(Slot{std::move(value), 0, 1});
    return {static_cast<std::uint32_t>(slots_.size() - 1), 0};
  }

  const T* get(Handle<T> handle) const {
    const Slot* slot = find(handle);
    return slot ? &*slot->value : nullptr;
  }

  /// Mutable access; the asset counts as changed from here on.
  T* get_mut(Handle<T> handle) {
    Slot* slot = const_cast<Slot*>(find(handle));
    if (!slot) return nullptr;
    ++slot->version;
    return &*slot->value;
  }

  /// Replaces the value behind a live handle; false when the handle is stale.
  bool set(Handle<T> handle, T value) {
    T* target = get_mut(handle);
    if (!target) return false;
    *target = std::move(value);
    return true;
  }

  bool remove(Handle<T> handle) {
    Slot* slot = const_cast<Slot*>(find(handle));
    if (!slot) return false;
    slot->value.reset();
    ++slot->generation;
    ++slot->version;
    free_.push_back(handle.index);
    return true;
  }

  bool contains(Handle<T> handle) const { return find(handle) != nullptr; }

  /// Grows whenever the asset is added, edited through `get_mut` or removed.
  std::uint64_t version(Handle<T> handle) const {
    const Slot* slot = find(handle);
    return slot ? slot->version : 0;
  }

  std::size_t size() const { return slots_.size() - free_.size(); }

  /// Calls `f(handle, value)` for every live asset.
  template <class F>
  void for_each(F&& f) const {
    for (std::uint32_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].value) f(Handle<T>{i, slots_[i].generation}, *slots_[i].value);
    }
  }

 private:
  struct Slot {
    std::optional<T> value;
    std::uint32_t generation = 0;
    std::uint64_t version = 0;
  };

  const Slot* find(Handle<T> handle) const {
    if (handle.index >= slots_.size()) return nullptr;
    const Slot& slot = slots_[handle.index];
    if (slot.generation != handle.generation || !slot.value) return nullptr;
    return &slot;
  }

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
};

}  // namespace engine::render
