#pragma once
// The server-asset cache. The server lists the files its objects need; each listed file is
// checked against the cache folder by size and XXH3-64 (hashed on the I/O pool and remembered
// per file version), the missing ones are requested one at a time and arrive in chunks that go
// straight into a staged file, which is verified on the I/O pool before it takes the cached
// file's place. A request or transfer that stalls or fails is tried again after a growing
// pause, and given up after a few tries.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/app/task_pool.hpp"
#include "engine/app/time.hpp"
#include "engine/assets/asset_server.hpp"
#include "engine/ecs/world.hpp"
#include "engine/render/gltf_loader.hpp"
#include "src/app_dirs/staged_file.hpp"
#include "src/protocol/asset_records.hpp"

namespace client::systems {

using quarvel::protocol::AssetId;
using quarvel::protocol::ColliderData;
using SceneHandle = engine::assets::Handle<engine::render::GltfScene>;

// The largest asset the client stores; a listed or announced size above it is refused.
inline constexpr std::uint64_t kMaxAssetSize = 256ull * 1024 * 1024;

// When a failed asset is asked for again: after `first_delay`, doubling up to `max_delay`, until
// `max_attempts` tries have failed. A request the server does not start answering, and a
// transfer that receives nothing, fail after `timeout`.
struct AssetRetryPolicy {
  engine::Duration first_delay = std::chrono::seconds(1);
  engine::Duration max_delay = std::chrono::seconds(60);
  int max_attempts = 8;
  engine::Duration timeout = std::chrono::seconds(10);
};

// The pause before the next try once `failures` tries have failed (1 for the first failure).
engine::Duration retry_delay(const AssetRetryPolicy& policy, int failures);

// One entry of the server's list.
struct ListedAsset {
  std::string file_name;  // as the server names it
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  std::optional<ColliderData> collider;
  std::string cache_name;  // the name made safe: a relative path below the cache folder
};

// A file in the cache that matched the list.
struct CachedAsset {
  std::filesystem::path path;
  std::string cache_name;
  std::optional<ColliderData> collider;
  std::optional<SceneHandle> scene;  // once `load_cached_asset` has started loading it
};

// What a file was when it was looked at: a later look that finds the same size and
// modification time may take its remembered hash.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// The end of a download's check on the I/O pool.
struct VerifiedDownload {
  bool stored = false;
  std::uint64_t hash = 0;  // of the received bytes, when they could be read
  std::string error;       // why it was not stored, when the bytes were unreadable or unwritable
  FileStamp stamp;         // of the stored file
};

// The transfer in progress. Received bytes go to `staged` at their offsets; `ranges` holds
// the byte ranges written so far (begin to end, merged), so no byte is written twice.
struct AssetDownload {
  AssetId asset_id;
  std::string file_name;
  std::optional<ColliderData> collider;
  std::uint64_t expected_size = 0;
  std::uint64_t expected_hash = 0;
  std::uint64_t received_bytes = 0;
  std::string cache_name;
  std::unique_ptr<quarvel::app_dirs::StagedFile> staged;
  std::map<std::uint64_t, std::uint64_t> ranges;
  bool complete_announced = false;
  engine::Task<VerifiedDownload> verification;  // valid once every byte is in
  engine::Duration last_activity{};
};

// What the I/O pool found of a cached file.
struct CheckedFile {
  bool exists = false;  // a regular file that could be read
  FileStamp stamp;
  std::optional<std::uint64_t> hash;  // none when the size already differs from the list
};

struct CacheCheck {
  AssetId id;
  engine::Task<CheckedFile> task;
  bool ends_list = false;  // the last check of its asset list: the summary line follows it
};

struct AssetFailures {
  int count = 0;
  engine::Duration not_before{};
};

// Resource for the whole run; its records are cleared between games.
struct ClientAssetManager {
  std::filesystem::path cache_dir;
  std::unordered_map<AssetId, ListedAsset> asset_list;
  std::vector<AssetId> needed_assets;  // the next to ask for first; an id may appear twice
  std::optional<AssetDownload> current_download;
  std::unordered_map<AssetId, CachedAsset> available_assets;

  std::shared_ptr<engine::TaskPool> io;  // hashes cached files, verifies downloads
  AssetRetryPolicy retry;
  engine::Duration now{};  // the app's real time at the latest poll
  struct Request {
    AssetId id;
    engine::Duration sent_at{};
  };
  std::optional<Request> requested;  // asked for, not started yet
  std::unordered_map<AssetId, AssetFailures> failures;
  std::deque<CacheCheck> checks;           // in list order
  std::optional<AssetId> stray_chunks_of;  // chunks of no transfer, logged once in a row
  // Hashes of files looked at before, by path, valid while the file keeps its stamp.
  struct KnownHash {
    FileStamp stamp;
    std::uint64_t hash = 0;
  };
  std::unordered_map<std::string, KnownHash> known_hashes;

  // Creates `cache_dir` with its parents; a failure is logged and the manager made anyway.
  static ClientAssetManager create(std::filesystem::path cache_dir,
                                   std::shared_ptr<engine::TaskPool> io);
};

// Records the list and starts checking its files against the cache on the I/O pool. Entries
// for new asset ids past kMaxAssetListEntries listed in all, or while that many checks are
// waiting, are refused; returns how many.
std::size_t handle_asset_list(ClientAssetManager& manager,
                              std::vector<quarvel::protocol::AssetMetadata> list);
// Opens the transfer of `id`, which must announce the listed size.
void handle_asset_start(ClientAssetManager& manager, AssetId id, std::uint64_t size);
// Writes a chunk of the transfer in progress at its offset.
void handle_asset_chunk(ClientAssetManager& manager, AssetId id, std::uint64_t offset,
                        std::vector<std::uint8_t> data);
// The server has sent every chunk of `id`; once they are all in, the file is verified on the
// I/O pool. False when no transfer of `id` is in progress.
bool handle_asset_complete(ClientAssetManager& manager, AssetId id);

// Takes in finished file checks and verifications, and fails a request or transfer that has
// waited longer than the time-out. `now` is the app's real time. True when anything changed.
bool poll_asset_work(ClientAssetManager& manager, engine::Duration now);
// System, every frame in game: polls, then asks the server for the next needed asset while
// none is asked for or in transfer. A lost connection ends the transfer in progress.
void request_needed_assets(engine::World& world);

// The collider data of a listed or cached asset.
const ColliderData* find_asset_metadata(const ClientAssetManager& manager, AssetId id);
// The bounds (min, max) of a collider: its box, or the box around a sphere.
std::pair<glm::vec3, glm::vec3> collider_bounds(const ColliderData& collider);
std::optional<std::pair<glm::vec3, glm::vec3>> asset_collider_bounds(
    const ClientAssetManager& manager, AssetId id);
// The first scene of a cached model, loaded once and then handed out again; none while the
// asset is not cached.
std::optional<SceneHandle> load_cached_asset(ClientAssetManager& manager, AssetId id,
                                             const engine::assets::AssetServer& server);
// Every listed asset (id, file name), cached or not, in no set order.
std::vector<std::pair<AssetId, std::string>> list_known_assets(const ClientAssetManager& manager);

// Between games: empties the list, queue, failures and available set and drops the transfer in
// progress (its staged file with it). The cache folder is not touched.
void clear_asset_manager(ClientAssetManager& manager);
// After the cache folder was emptied: nothing in it is known any more, so the listed assets
// that were cached are asked for again and the transfer in progress (whose staged file went
// with the folder) starts over.
void forget_cached_files(ClientAssetManager& manager);

}  // namespace client::systems
