#pragma once
// `Assets<T>`: the collection (a resource) holding every asset of one type, addressed by
// `AssetId` or `Handle`. Reads and edits happen on the frame thread and take no lock. Each slot
// carries a version that grows with every edit, so a consumer (the renderer) redoes only what
// changed.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/assets/asset_tracker.hpp"
#include "engine/assets/handle.hpp"

namespace engine::assets {

template <class T>
class Assets {
 public:
  Assets() : tracker_(std::make_shared<AssetTracker>()) {}
  // One tracker per collection: a copy would free slots the original still uses.
  Assets(const Assets&) = delete;
  Assets& operator=(const Assets&) = delete;
  Assets(Assets&&) noexcept = default;
  Assets& operator=(Assets&&) noexcept = default;

  // Adds an asset; it lives while strong handles to it do.
  Handle<T> add(T value) {
    const AssetIndex slot = tracker_->reserve();
    insert(slot, std::move(value));
    return Handle<T>({slot.index, slot.generation}, std::make_shared<StrongRef>(tracker_, slot));
  }

  // Fills a slot reserved through the tracker (the asset server's loads).
  void insert(AssetIndex slot, T value) {
    if (slot.index >= slots_.size()) slots_.resize(slot.index + 1);
    Slot& target = slots_[slot.index];
    if (!target.value) ++live_;
    target.value = std::move(value);
    target.generation = slot.generation;
    ++target.version;
  }

  const T* get(AssetId<T> id) const {
    const Slot* slot = find(id);
    return slot ? &*slot->value : nullptr;
  }

  // Mutable access; the asset counts as changed from here on.
  T* get_mut(AssetId<T> id) {
    Slot* slot = const_cast<Slot*>(find(id));
    if (!slot) return nullptr;
    ++slot->version;
    return &*slot->value;
  }

  // Mutable access that leaves the version alone, for an edit its consumer looks for by itself
  // (the renderer compares an image's sampler on every use): nothing keyed on the version is
  // redone. Any other edit made here goes unseen.
  T* get_mut_untracked(AssetId<T> id) {
    Slot* slot = const_cast<Slot*>(find(id));
    return slot ? &*slot->value : nullptr;
  }

  // Replaces the value behind a live id; false when the id is stale.
  bool set(AssetId<T> id, T value) {
    T* target = get_mut(id);
    if (!target) return false;
    *target = std::move(value);
    return true;
  }

  // Frees the asset now, whatever handles remain (they then resolve to nothing).
  bool remove(AssetId<T> id) {
    if (!find(id)) return false;
    free_slot(id.slot());
    return true;
  }

  bool contains(AssetId<T> id) const { return find(id) != nullptr; }

  // Grows whenever the asset is added, edited through `get_mut` or removed.
  std::uint64_t version(AssetId<T> id) const {
    const Slot* slot = find(id);
    return slot ? slot->version : 0;
  }

  // Live assets.
  std::size_t size() const { return live_; }

  // Calls `f(id, value)` for every live asset.
  template <class F>
  void for_each(F&& f) const {
    for (std::uint32_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].value) f(AssetId<T>{i, slots_[i].generation}, *slots_[i].value);
    }
  }

  // Frees the assets whose last strong handle went since the last call and returns every slot
  // reported gone (freed or never filled). The asset server calls it once per frame.
  std::vector<AssetIndex> free_unused() {
    std::vector<AssetIndex> gone = tracker_->take_dropped();
    for (AssetIndex slot : gone) {
      if (find({slot.index, slot.generation})) free_slot(slot);
    }
    return gone;
  }

  const std::shared_ptr<AssetTracker>& tracker() const { return tracker_; }

 private:
  struct Slot {
    std::optional<T> value;
    std::uint32_t generation = 0;
    std::uint64_t version = 0;
  };

  const Slot* find(AssetId<T> id) const {
    if (id.index >= slots_.size()) return nullptr;
    const Slot& slot = slots_[id.index];
    if (slot.generation != id.generation || !slot.value) return nullptr;
    return &slot;
  }

  void free_slot(AssetIndex index) {
    Slot& slot = slots_[index.index];
    slot.value.reset();
    ++slot.version;
    --live_;
    tracker_->release(index);
  }

  std::shared_ptr<AssetTracker> tracker_;
  std::vector<Slot> slots_;
  std::size_t live_ = 0;
};

}  // namespace engine::assets
