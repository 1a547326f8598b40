#pragma once
// The bookkeeping behind one asset collection that other threads may touch: slot indices are
// reserved here (a loader on the I/O pool names its sub-assets before they reach the
// collection) and the last strong handle of an asset reports here when it goes. The frame
// thread's reads of the collection never come here.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/assets/asset_id.hpp"

namespace engine::assets {

class AssetTracker {
 public:
  // A free slot index (any thread).
  AssetIndex reserve();
  // Makes a slot reusable, under the next generation (frame thread, once per reserved slot).
  void release(AssetIndex slot);
  // The last strong handle of `slot` is gone (any thread).
  void dropped(AssetIndex slot);
  // The slots whose handles are all gone since the last call (frame thread); lock-free when
  // there are none.
  std::vector<AssetIndex> take_dropped();

 private:
  std::mutex mutex_;
  std::vector<AssetIndex> free_;
  std::uint32_t next_index_ = 0;
  std::vector<AssetIndex> dropped_;
  std::atomic<bool> has_dropped_{false};
};

// Shared by every copy of one strong handle; its end is the asset's last strong handle going.
class StrongRef {
 public:
  StrongRef(std::shared_ptr<AssetTracker> tracker, AssetIndex slot)
      : tracker_(std::move(tracker)), slot_(slot) {}
  ~StrongRef() { tracker_->dropped(slot_); }
  StrongRef(const StrongRef&) = delete;
  StrongRef& operator=(const StrongRef&) = delete;

  AssetIndex slot() const { return slot_; }

 private:
  std::shared_ptr<AssetTracker> tracker_;
  AssetIndex slot_;
};

}  // namespace engine::assets
