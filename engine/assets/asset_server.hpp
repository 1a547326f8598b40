#pragma once
// The asset server: one for every asset type. `load` hands out a strong handle at once and
// reads and decodes the file on the I/O task pool; the frame's `update` moves finished assets
// into their `Assets<T>` collections, keeps the load states, writes `AssetLoadEnded` and frees
// what lost its last strong handle. A path is loaded once while its asset lives: a second
// `load` returns the same handle. Loaders are chosen by file extension. A failed load is
// logged the first time its path fails for that reason, not on every later try.
//
//   Handle<Font> font = server.load<Font>("cache://fonts/ui.ttf");
//   Handle<GltfScene> scene = server.load<GltfScene>("models/box.glb#Scene0");

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/task_pool.hpp"
#include "engine/assets/asset_path.hpp"
#include "engine/assets/asset_sources.hpp"
#include "engine/assets/assets.hpp"
#include "engine/assets/load_context.hpp"
#include "engine/assets/load_state.hpp"
#include "engine/ecs/world.hpp"

namespace engine::assets {

// Turns a file's bytes into an asset; runs on the I/O pool, so it must not touch the world.
template <class T>
using Loader =
    std::function<std::expected<T, std::string>(std::vector<std::uint8_t>, LoadContext&)>;

namespace detail {

// What the server needs of one asset collection, without knowing its type.
struct TypeOps {
  std::uint32_t type = 0;
  std::string_view name;
  std::shared_ptr<AssetTracker> tracker;
  void (*insert)(World&, AssetIndex, std::shared_ptr<void>&) = nullptr;
  std::vector<AssetIndex> (*free_unused)(World&) = nullptr;
};

using ErasedLoader = std::function<std::expected<std::shared_ptr<void>, std::string>(
    std::vector<std::uint8_t>, LoadContext&)>;

void register_type(ServerCore& core, TypeOps ops);
void register_loader(ServerCore& core, const std::vector<std::string>& extensions,
                     std::uint32_t type, ErasedLoader loader);

}  // namespace detail

class AssetServer {
 public:
  AssetServer(AssetSources sources, std::shared_ptr<TaskPool> io);

  // Makes the collection's assets loadable and freeable; done by `init_asset`.
  template <class T>
  void register_asset(const Assets<T>& assets) const {
    detail::TypeOps ops;
    ops.type = engine::detail::type_id<T>();
    ops.name = engine::detail::type_name<T>();
    ops.tracker = assets.tracker();
    ops.insert = [](World& world, AssetIndex slot, std::shared_ptr<void>& value) {
      world.resource_mut<Assets<T>>()->insert(slot, std::move(*static_cast<T*>(value.get())));
    };
    ops.free_unused = [](World& world) -> std::vector<AssetIndex> {
      auto assets = world.get_resource_mut<Assets<T>>();
      if (!assets) return {};
      const std::size_t live = assets.read().size();
      std::vector<AssetIndex> gone = assets.bypass_change_detection().free_unused();
      if (assets.read().size() != live) assets.set_changed();
      return gone;
    };
    detail::register_type(*core_, std::move(ops));
  }

  // Files ending in one of `extensions` (lower case, without the dot) load through `loader`.
  template <class T>
  void register_loader(const std::vector<std::string>& extensions, Loader<T> loader) const {
    detail::register_loader(
        *core_, extensions, engine::detail::type_id<T>(),
        [loader = std::move(loader)](std::vector<std::uint8_t> bytes, LoadContext& context)
            -> std::expected<std::shared_ptr<void>, std::string> {
          auto loaded = loader(std::move(bytes), context);
          if (!loaded) return std::unexpected(std::move(loaded.error()));
          return std::make_shared<T>(std::move(*loaded));
        });
  }

  // The asset at an asset path ("cache://a/b.png", "memory://x.ttf", "models/m.glb#Scene0").
  // Never fails outright: a path that cannot load gives a handle whose state becomes Failed.
  // An asset type that was never registered gives an invalid handle (logged).
  template <class T>
  Handle<T> load(std::string_view path) const {
    return make_handle<T>(
        detail::load(*core_, AssetPath::parse(path), engine::detail::type_id<T>()));
  }
  // Like `load`, with `settings` applied to the asset on the I/O pool once it is decoded (a
  // sampler, a colour space). Only the load that starts reading the file applies them: a path
  // that is loading or loaded already keeps the settings it was read with.
  template <class T>
  Handle<T> load_with_settings(std::string_view path, std::function<void(T&)> settings) const {
    detail::LoadSettings erased{
        engine::detail::type_id<T>(),
        [settings = std::move(settings)](void* asset) { settings(*static_cast<T*>(asset)); }};
    return make_handle<T>(detail::load(*core_, AssetPath::parse(path), engine::detail::type_id<T>(),
                                       std::move(erased)));
  }
  // The asset in a file named by the program itself (a system font), outside every source.
  template <class T>
  Handle<T> load_file(const std::filesystem::path& file) const {
    return make_handle<T>(
        detail::load(*core_, AssetPath::file(file), engine::detail::type_id<T>()));
  }

  LoadState load_state(UntypedAssetId id) const;
  // The asset's own state folded with those of everything it depends on: Failed when any
  // failed, Loaded when all are loaded, else the least advanced.
  LoadState recursive_dependency_load_state(UntypedAssetId id) const;
  // Why the load failed; nothing unless the state is Failed.
  std::optional<std::string> load_error(UntypedAssetId id) const;
  std::optional<std::string> path_of(UntypedAssetId id) const;
  template <class T>
  LoadState load_state(const Handle<T>& handle) const {
    return load_state(handle.untyped());
  }
  template <class T>
  LoadState recursive_dependency_load_state(const Handle<T>& handle) const {
    return recursive_dependency_load_state(handle.untyped());
  }

  const AssetSources& sources() const;

  // Frame thread, once per frame: finished loads into their collections, load states and
  // messages; then frees every asset whose last strong handle went.
  void update(World& world) const;

 private:
  template <class T>
  static Handle<T> make_handle(detail::Claim claim) {
    if (!claim.strong) return {};
    return Handle<T>({claim.slot.index, claim.slot.generation}, std::move(claim.strong));
  }

  std::shared_ptr<detail::ServerCore> core_;
};

}  // namespace engine::assets
