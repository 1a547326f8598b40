/*
 * Slots are recycled through a free list, and dropped handles are queued until the frame thread
 * collects them, all under one mutex.
 */
#include "engine/assets/asset_tracker.hpp"

#include <utility>

namespace engine::assets {

AssetIndex AssetTracker::reserve() {
  std::lock_guard lock(mutex_);
  if (!free_.empty()) {
    AssetIndex slot = free_.back();
    free_.pop_back();
    return slot;
  }
  return {next_index_++, 0};
}

void AssetTracker::release(AssetIndex slot) {
  std::lock_guard lock(mutex_);
  // The raised generation makes old ids stale: {3, 0} comes back as {3, 1}.
  free_.push_back({slot.index, slot.generation + 1});
}

void AssetTracker::dropped(AssetIndex slot) {
  std::lock_guard lock(mutex_);
  dropped_.push_back(slot);
  has_dropped_.store(true, std::memory_order_release);
}

std::vector<AssetIndex> AssetTracker::take_dropped() {
  if (!has_dropped_.load(std::memory_order_acquire)) return {};
  std::lock_guard lock(mutex_);
  // Cleared under the lock that `dropped` sets it under, so no report is lost.
  has_dropped_.store(false, std::memory_order_relaxed);
  return std::exchange(dropped_, {});
}

}  // namespace engine::assets
