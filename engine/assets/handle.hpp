#pragma once
// Strong handles: a counted reference to an asset. Copies share one count; the asset is freed
// in the frame after its last strong handle goes. A default handle names nothing. Handles may
// be copied and dropped on any thread.

#include <memory>
#include <utility>

#include "engine/assets/asset_id.hpp"
#include "engine/assets/asset_tracker.hpp"

namespace engine::assets {

template <class T>
class Handle {
 public:
  Handle() = default;
  // Adopts a strong reference to the asset `id` (made by `Assets` and the asset server).
  Handle(AssetId<T> id, std::shared_ptr<StrongRef> strong) : id_(id), strong_(std::move(strong)) {}

  AssetId<T> id() const { return id_; }
  operator AssetId<T>() const { return id_; }
  UntypedAssetId untyped() const { return UntypedAssetId::of(id_); }
  bool is_valid() const { return strong_ != nullptr; }
  // The shared count, so the asset server can hand out more copies of a handle it only watches.
  std::weak_ptr<StrongRef> watch() const { return strong_; }

  friend bool operator==(const Handle& a, const Handle& b) { return a.id_ == b.id_; }

 private:
  AssetId<T> id_;
  std::shared_ptr<StrongRef> strong_;
};

}  // namespace engine::assets

template <class T>
struct std::hash<engine::assets::Handle<T>> {
  std::size_t operator()(const engine::assets::Handle<T>& handle) const {
    return std::hash<engine::assets::AssetId<T>>{}(handle.id());
  }
};
