/*
 * Works out which of the server's listed assets the cache folder already holds, and hands those
 * out. handle_asset_list spawns one pool task for each accepted entry; the task works on copies
 * and never touches the manager. take_finished_checks, called from poll_asset_work, later turns
 * the results, in list order, into available assets or queued ids. The lookups read the list and
 * the available set, and load_cached_asset also keeps the scene handle it gets. Of the two resets
 * at the end, clear_asset_manager keeps the remembered hashes, while forget_cached_files drops
 * them and queues the lost files again.
 */
#include "src/bin/client/systems/asset_manager.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "engine/log/log.hpp"
#include "engine/log/rate_limit.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/assets/file_hash.hpp"
#include "src/bin/client/net/limits.hpp"
#include "src/bin/client/systems/asset_manager_steps.hpp"
#include "src/protocol/debug_format.hpp"

namespace client::systems {
namespace {

namespace fs = std::filesystem;
using asset_steps::kLog;

// Runs on the I/O pool. A file whose size differs from the list is not read at all; one with
// the stamp it had when it was last hashed is not read again.
CheckedFile check_cached_file(const fs::path& path, std::uint64_t listed_size,
                              std::optional<ClientAssetManager::KnownHash> known,
                              std::stop_token stop) {
  // Taken before the file is read: if the file gets a new size or time during the hash, the
  // remembered stamp no longer fits it and the next look hashes it again.
  auto stamp = asset_steps::stamp_of(path);
  if (!stamp) return {};
  if (stamp->size != listed_size) return {true, *stamp, std::nullopt};
  if (known && known->stamp == *stamp) return {true, *stamp, known->hash};
  auto hash = quarvel::assets::hash_file(path, stop);
  // A file that cannot be hashed is reported as absent, so apply_check queues it and remembers
  // nothing.
  if (!hash) return {};
  return {true, *stamp, *hash};
}

void log_summary(const ClientAssetManager& manager) {
  engine::log::limited::info(kLog, "{} assets need downloading, {} already cached",
                             manager.needed_assets.size(), manager.available_assets.size());
}

void apply_check(ClientAssetManager& manager, CacheCheck& check) {
  const CheckedFile* checked = check.task.poll();
  auto listed = manager.asset_list.find(check.id);
  if (listed == manager.asset_list.end()) return;
  const ListedAsset& asset = listed->second;
  const fs::path path = manager.cache_dir / asset.cache_name;
  // A task that ended without a result is treated like a missing file.
  const bool exists = checked && checked->exists;
  // Remembered even when it does not match the list, so a later check of the unchanged file needs
  // no second read.
  if (exists && checked->hash)
    asset_steps::remember_hash(manager, path, checked->stamp, *checked->hash);
  // The hash is empty when the size differed, and an empty optional equals no listed hash, so such
  // a file takes the else branch.
  if (exists && checked->stamp.size == asset.size && checked->hash == asset.hash) {
    engine::log::limited::info(kLog, "Asset {} ({}) already cached", check.id,
                               engine::log::excerpt(asset.file_name));
    asset_steps::make_available(manager, check.id, asset.cache_name, asset.collider);
  } else {
    if (exists)
      engine::log::limited::info(kLog, "Asset {} ({}) cached but invalid, will re-download",
                                 check.id, engine::log::excerpt(asset.file_name));
    // An asset already being received would otherwise be queued and fetched a second time.
    const bool in_transfer =
        manager.current_download && manager.current_download->asset_id == check.id;
    if (asset_steps::given_up(manager, check.id))
      engine::log::limited::info(kLog, "Asset {} was given up in this game; not asked for again",
                                 check.id);
    else if (!in_transfer)
      manager.needed_assets.push_back(check.id);
  }
}

}  // namespace

std::optional<FileStamp> asset_steps::stamp_of(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  // Seconds are widened to 64 bits before the multiplication; 2 s and 5 ns become 2,000,000,005.
  return FileStamp{
      static_cast<std::uint64_t>(status.st_size),
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

// The key is the exact text of the path, and handle_asset_list looks it up by the normalized path.
// A path spelled differently would not be found and would only cost another hash.
void asset_steps::remember_hash(ClientAssetManager& manager, const fs::path& path, FileStamp stamp,
                                std::uint64_t hash) {
  manager.known_hashes[path.string()] = {stamp, hash};
}

void asset_steps::make_available(ClientAssetManager& manager, AssetId id, std::string cache_name,
                                 std::optional<ColliderData> collider) {
  fs::path path = manager.cache_dir / cache_name;
  // Replaces an earlier record whole, scene handle included, so the next load_cached_asset starts
  // a new load.
  manager.available_assets[id] =
      CachedAsset{std::move(path), std::move(cache_name), std::move(collider), {}};
}

ClientAssetManager ClientAssetManager::create(fs::path cache_dir,
                                              std::shared_ptr<engine::TaskPool> io) {
  if (auto made = quarvel::app_dirs::ensure_dir(cache_dir); !made)
    engine::log::warn(kLog, "Failed to create asset cache directory: {}", made.error().message());
  ClientAssetManager manager;
  manager.cache_dir = std::move(cache_dir);
  manager.io = std::move(io);
  return manager;
}

std::size_t handle_asset_list(ClientAssetManager& manager,
                              std::vector<quarvel::protocol::AssetMetadata> list) {
  engine::log::limited::info(kLog, "Received asset list with {} assets", list.size());
  const std::size_t checks_before = manager.checks.size();
  std::size_t refused = 0;
  for (quarvel::protocol::AssetMetadata& asset : list) {
    const bool listed_before = manager.asset_list.contains(asset.asset_id);
    // An id already listed may be updated while the list is full, but the limit on waiting checks
    // holds for it too. Only these refusals are counted in the return value; entries with a bad
    // name or size are logged and skipped.
    if ((!listed_before && manager.asset_list.size() >= net::kMaxAssetListEntries) ||
        manager.checks.size() >= net::kMaxAssetListEntries) {
      ++refused;
      continue;
    }
    auto path = quarvel::app_dirs::normalize_path(manager.cache_dir, asset.filename);
    // A name must name a file: not the folder itself, nor one ending in a separator.
    if (!path || *path == manager.cache_dir || asset.filename.ends_with('/')) {
      engine::log::limited::warn(kLog,
                                 "Refusing asset {}: its file name \"{}\" leaves the asset cache",
                                 asset.asset_id, engine::log::excerpt(asset.filename));
      continue;
    }
    if (asset.size > kMaxAssetSize) {
      engine::log::limited::warn(
          kLog, "Refusing asset {} ({}): {} bytes is more than the {} an asset may have",
          asset.asset_id, engine::log::excerpt(asset.filename), asset.size, kMaxAssetSize);
      continue;
    }
    // `path` was worked out before the file name is moved away here. With a cache folder /c, the
    // path /c/models/a.glb gives the cache name models/a.glb.
    ListedAsset listed{std::move(asset.filename), asset.size, asset.hash, std::move(asset.collider),
                       path->lexically_relative(manager.cache_dir).generic_string()};
    std::optional<ClientAssetManager::KnownHash> known;
    if (auto found = manager.known_hashes.find(path->string()); found != manager.known_hashes.end())
      known = found->second;
    auto task = manager.io->spawn([path = *path, size = listed.size, known](std::stop_token stop) {
      return check_cached_file(path, size, known, stop);
    });
    manager.checks.push_back(CacheCheck{asset.asset_id, std::move(task), false});
    manager.asset_list[asset.asset_id] = std::move(listed);
  }
  // Checks are applied in order, so marking the last one added puts the summary after the whole
  // list. When no check was added nothing would trigger it later, so it is logged at once.
  if (manager.checks.size() > checks_before)
    manager.checks.back().ends_list = true;
  else
    log_summary(manager);
  return refused;
}

bool asset_steps::take_finished_checks(ClientAssetManager& manager) {
  bool changed = false;
  // Stops at the first unfinished check even when later ones are done, which keeps the list order
  // and the summary last.
  while (!manager.checks.empty() && manager.checks.front().task.is_finished()) {
    CacheCheck check = std::move(manager.checks.front());
    manager.checks.pop_front();
    apply_check(manager, check);
    if (check.ends_list) log_summary(manager);
    changed = true;
  }
  return changed;
}

// The cached record is tried first; one without a collider falls through to the list. The pointer
// leads into the manager's own records and is good only until that entry is replaced or erased.
const ColliderData* find_asset_metadata(const ClientAssetManager& manager, AssetId id) {
  if (auto cached = manager.available_assets.find(id);
      cached != manager.available_assets.end() && cached->second.collider)
    return &*cached->second.collider;
  if (auto listed = manager.asset_list.find(id);
      listed != manager.asset_list.end() && listed->second.collider)
    return &*listed->second.collider;
  return nullptr;
}

std::pair<glm::vec3, glm::vec3> collider_bounds(const ColliderData& collider) {
  auto vec = [](quarvel::protocol::Vec3 v) { return glm::vec3(v.x, v.y, v.z); };
  return std::visit(
      [&](const auto& shape) -> std::pair<glm::vec3, glm::vec3> {
        using Shape = std::decay_t<decltype(shape)>;
        if constexpr (std::is_same_v<Shape, ColliderData::Sphere>) {
          // A centre of (1, 2, 3) and a radius of 2 give (-1, 0, 1) and (3, 4, 5).
          return {vec(shape.center) - shape.radius, vec(shape.center) + shape.radius};
        } else if constexpr (std::is_same_v<Shape, ColliderData::Aabb>) {
          return {vec(shape.bounds.min), vec(shape.bounds.max)};
        } else {
          return {vec(shape.aabb.min), vec(shape.aabb.max)};
        }
      },
      collider.value);
}

std::optional<std::pair<glm::vec3, glm::vec3>> asset_collider_bounds(
    const ClientAssetManager& manager, AssetId id) {
  const ColliderData* collider = find_asset_metadata(manager, id);
  if (!collider) return std::nullopt;
  return collider_bounds(*collider);
}

std::optional<SceneHandle> load_cached_asset(ClientAssetManager& manager, AssetId id,
                                             const engine::assets::AssetServer& server) {
  auto cached = manager.available_assets.find(id);
  if (cached == manager.available_assets.end()) return std::nullopt;
  CachedAsset& asset = cached->second;
  if (!asset.scene)
    asset.scene = server.load<engine::render::GltfScene>("cache://" + asset.cache_name + "#Scene0");
  return asset.scene;
}

std::vector<std::pair<AssetId, std::string>> list_known_assets(const ClientAssetManager& manager) {
  std::vector<std::pair<AssetId, std::string>> known;
  known.reserve(manager.asset_list.size());
  for (const auto& [id, asset] : manager.asset_list) known.emplace_back(id, asset.file_name);
  return known;
}

// The files stay on disk, so known_hashes is kept and the next game's list can take hashes by
// stamp. Clearing the failures lets given-up assets be asked for again.
void clear_asset_manager(ClientAssetManager& manager) {
  engine::log::info(kLog, "Clearing client asset manager state");
  manager.asset_list.clear();
  manager.needed_assets.clear();
  manager.available_assets.clear();
  manager.current_download.reset();
  manager.requested.reset();
  manager.failures.clear();
  manager.checks.clear();
}

void forget_cached_files(ClientAssetManager& manager) {
  manager.known_hashes.clear();
  auto ask_again = [&manager](AssetId id) {
    // Assets given up earlier stay given up; emptying the folder does not grant them new tries.
    if (!manager.asset_list.contains(id) || asset_steps::given_up(manager, id)) return;
    if (std::ranges::find(manager.needed_assets, id) == manager.needed_assets.end())
      manager.needed_assets.push_back(id);
  };
  for (const auto& [id, asset] : manager.available_assets) ask_again(id);
  manager.available_assets.clear();
  // Waiting checks may have looked at files that are now gone, so their assets are queued without
  // waiting for the results.
  for (const CacheCheck& check : manager.checks) ask_again(check.id);
  manager.checks.clear();
  // A transfer already being verified is left alone; finish_verification settles it either way.
  if (manager.current_download && !manager.current_download->verification.valid()) {
    const AssetId id = manager.current_download->asset_id;
    manager.current_download.reset();
    std::erase(manager.needed_assets, id);
    manager.needed_assets.insert(manager.needed_assets.begin(), id);
  }
  // A requested id stays in needed_assets until its transfer starts, so dropping the request is
  // enough to have it asked for again.
  manager.requested.reset();
}

}  // namespace client::systems
