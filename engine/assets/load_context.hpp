#pragma once
// What a loader sees while it turns a file's bytes into an asset on the I/O pool: the path, the
// folder of the file for formats that name neighbouring files, and the means to add sub-assets
// under labels and to load the assets this one depends on.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/assets/asset_path.hpp"
#include "engine/assets/handle.hpp"
#include "engine/ecs/type_info.hpp"

namespace engine::assets {

class LoadContext;

namespace detail {

class ServerCore;
struct FileLoad;

// A slot handed out with the strong reference that keeps it.
struct Claim {
  AssetIndex slot;
  std::shared_ptr<StrongRef> strong;
};

// Applied to a freshly decoded asset of `type` before it is handed over.
struct LoadSettings {
  std::uint32_t type = 0;
  std::function<void(void*)> apply;
};

Claim load(ServerCore& core, const AssetPath& path, std::uint32_t type, LoadSettings settings = {});
Claim claim_label(ServerCore& core, const std::shared_ptr<FileLoad>& file, const std::string& label,
                  std::uint32_t type);

struct Produced {
  std::uint32_t type;
  AssetIndex slot;
  std::shared_ptr<void> value;  // null for a sub-asset that failed
  std::string error;
};

}  // namespace detail

class LoadContext {
 public:
  LoadContext(std::shared_ptr<detail::ServerCore> core, std::shared_ptr<detail::FileLoad> file,
              AssetPath path, std::optional<std::filesystem::path> folder)
      : core_(std::move(core)),
        file_(std::move(file)),
        path_(std::move(path)),
        folder_(std::move(folder)) {}

  // The file being loaded, without a label.
  const AssetPath& path() const { return path_; }
  // The folder holding the file on disk; nothing for a file held in memory.
  const std::optional<std::filesystem::path>& folder() const { return folder_; }

  // Adds a sub-asset that "path#label" names. It reaches its collection with the file's own
  // asset; the handle can be stored in that asset at once.
  template <class T>
  Handle<T> add_labeled(const std::string& label, T value) {
    detail::Claim claim = detail::claim_label(*core_, file_, label, engine::detail::type_id<T>());
    if (!claim.strong) return {};
    produced_.push_back(
        {engine::detail::type_id<T>(), claim.slot, std::make_shared<T>(std::move(value)), {}});
    return Handle<T>({claim.slot.index, claim.slot.generation}, std::move(claim.strong));
  }

  // Names a sub-asset that could not be made: its handle's state becomes Failed with `error`
  // while the file's other assets load, so whoever holds it can tell the failure apart from an
  // asset never given.
  template <class T>
  Handle<T> fail_labeled(const std::string& label, std::string error) {
    detail::Claim claim = detail::claim_label(*core_, file_, label, engine::detail::type_id<T>());
    if (!claim.strong) return {};
    produced_.push_back({engine::detail::type_id<T>(), claim.slot, nullptr, std::move(error)});
    return Handle<T>({claim.slot.index, claim.slot.generation}, std::move(claim.strong));
  }

  // Loads an asset this one needs; this one counts as loaded with its dependencies only once
  // those are.
  template <class T>
  Handle<T> load(std::string_view path) {
    detail::Claim claim =
        detail::load(*core_, AssetPath::parse(path), engine::detail::type_id<T>());
    if (!claim.strong) return {};
    Handle<T> handle({claim.slot.index, claim.slot.generation}, std::move(claim.strong));
    dependencies_.push_back(handle.untyped());
    return handle;
  }

  std::vector<detail::Produced> take_produced() { return std::exchange(produced_, {}); }
  std::vector<UntypedAssetId> take_dependencies() { return std::exchange(dependencies_, {}); }

 private:
  std::shared_ptr<detail::ServerCore> core_;
  std::shared_ptr<detail::FileLoad> file_;
  AssetPath path_;
  std::optional<std::filesystem::path> folder_;
  std::vector<detail::Produced> produced_;
  std::vector<UntypedAssetId> dependencies_;
};

}  // namespace engine::assets
