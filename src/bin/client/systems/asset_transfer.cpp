// The transfer of one asset: its start, its chunks written into a staged file at their
// offsets, and its completion, verified on the I/O pool before the file takes its place.

#include <algorithm>
#include <string_view>

#include "engine/log/log.hpp"
#include "engine/log/rate_limit.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/assets/file_hash.hpp"
#include "src/bin/client/systems/asset_manager.hpp"
#include "src/bin/client/systems/asset_manager_steps.hpp"
#include "src/protocol/debug_format.hpp"

namespace client::systems {
namespace {

namespace fs = std::filesystem;
using asset_steps::kLog;
using quarvel::app_dirs::StagedFile;

// A server that scatters an asset into more separate pieces than this is refused rather than
// tracked piece by piece; an honest one sends them in order, which keeps one range.
constexpr std::size_t kMaxRanges = 4096;
// One progress line each time this many more bytes are in.
constexpr std::uint64_t kProgressStep = 655'360;

// Whether [begin, end) shares a byte with a range already written.
bool overlaps(const std::map<std::uint64_t, std::uint64_t>& ranges, std::uint64_t begin,
              std::uint64_t end) {
  auto next = ranges.lower_bound(end);
  if (next == ranges.begin()) return false;
  return std::prev(next)->second > begin;
}

// Adds [begin, end), which overlaps nothing, merging it with the ranges it touches.
void add_range(std::map<std::uint64_t, std::uint64_t>& ranges, std::uint64_t begin,
               std::uint64_t end) {
  if (auto after = ranges.find(end); after != ranges.end()) {
    end = after->second;
    ranges.erase(after);
  }
  auto next = ranges.lower_bound(begin);
  if (next != ranges.begin() && std::prev(next)->second == begin) {
    std::prev(next)->second = end;
    return;
  }
  ranges.emplace(begin, end);
}

bool touches_a_range(const std::map<std::uint64_t, std::uint64_t>& ranges, std::uint64_t begin,
                     std::uint64_t end) {
  if (ranges.contains(end)) return true;
  auto next = ranges.lower_bound(begin);
  return next != ranges.begin() && std::prev(next)->second == begin;
}

// Runs on the I/O pool: the received bytes are read back and hashed, and only bytes with the
// listed hash are moved into place.
VerifiedDownload verify_download(std::unique_ptr<StagedFile> staged, std::uint64_t expected_hash,
                                 const fs::path& target, std::stop_token stop) {
  VerifiedDownload result;
  auto hash = quarvel::assets::hash_file(staged->staged_path(), stop);
  if (!hash) {
    result.error = "cannot read the received bytes back: " + hash.error().message();
    return result;
  }
  result.hash = *hash;
  if (*hash != expected_hash) return result;
  if (auto committed = staged->commit(); !committed) {
    result.error = committed.error().message();
    return result;
  }
  result.stored = true;
  result.stamp = asset_steps::stamp_of(target).value_or(FileStamp{});
  return result;
}

// Chunks that belong to no transfer in progress are logged once per asset in a row: a
// refused transfer's remaining chunks would otherwise fill the log.
void log_stray_chunk(ClientAssetManager& manager, AssetId id) {
  if (manager.stray_chunks_of == id) return;
  manager.stray_chunks_of = id;
  if (manager.current_download)
    engine::log::limited::warn(kLog, "Received chunk for {} but downloading {}", id,
                               manager.current_download->asset_id);
  else
    engine::log::limited::warn(kLog, "Received chunk for {} but no download in progress", id);
}

}  // namespace

void handle_asset_start(ClientAssetManager& manager, AssetId id, std::uint64_t size) {
  if (manager.current_download && manager.current_download->asset_id == id) {
    engine::log::limited::warn(kLog, "AssetStart for {} while it is being downloaded; ignored", id);
    return;
  }
  std::erase(manager.needed_assets, id);
  if (manager.requested && manager.requested->id == id) manager.requested.reset();
  auto listed = manager.asset_list.find(id);
  if (listed == manager.asset_list.end()) {
    engine::log::limited::warn(kLog, "AssetStart for unknown asset {}", id);
    return;
  }
  const ListedAsset& asset = listed->second;
  if (size != asset.size) {
    engine::log::limited::warn(kLog, "Asset {} announced {} bytes but the list says {}; refused",
                               id, size, asset.size);
    asset_steps::fail_asset(manager, id);
    return;
  }
  const fs::path path = manager.cache_dir / asset.cache_name;
  auto staged = [&]() -> std::expected<StagedFile, std::error_code> {
    if (auto prepared = quarvel::app_dirs::prepare_confined_write(path); !prepared)
      return std::unexpected(prepared.error());
    return StagedFile::create(path);
  }();
  if (!staged) {
    engine::log::limited::warn(kLog, "Failed to create asset file {}: {}", id,
                               staged.error().message());
    asset_steps::fail_asset(manager, id);
    return;
  }
  if (manager.current_download) {
    // Not this asset's fault: it goes back to the front without a pause.
    const AssetId interrupted = manager.current_download->asset_id;
    engine::log::limited::info(kLog, "Download of {} interrupted by the transfer of {}",
                               interrupted, id);
    manager.current_download.reset();
    manager.needed_assets.insert(manager.needed_assets.begin(), interrupted);
  }
  engine::log::limited::info(kLog, "Starting download of {} ({}, {} bytes)", id, asset.file_name,
                             size);
  AssetDownload download;
  download.asset_id = id;
  download.file_name = asset.file_name;
  download.collider = asset.collider;
  download.expected_size = size;
  download.expected_hash = asset.hash;
  download.cache_name = asset.cache_name;
  download.staged = std::make_unique<StagedFile>(std::move(*staged));
  download.last_activity = manager.now;
  manager.current_download = std::move(download);
  manager.stray_chunks_of.reset();
}

void handle_asset_chunk(ClientAssetManager& manager, AssetId id, std::uint64_t offset,
                        std::vector<std::uint8_t> data) {
  if (!manager.current_download || manager.current_download->asset_id != id) {
    log_stray_chunk(manager, id);
    return;
  }
  AssetDownload& download = *manager.current_download;
  if (data.empty()) return;
  if (offset > download.expected_size || data.size() > download.expected_size - offset) {
    engine::log::limited::warn(
        kLog, "Asset {} chunk at {} with {} bytes reaches past its {} bytes; refused", id, offset,
        data.size(), download.expected_size);
    asset_steps::fail_download(manager);
    return;
  }
  const std::uint64_t end = offset + data.size();
  if (overlaps(download.ranges, offset, end)) {
    engine::log::limited::warn(
        kLog,
        "Asset {} chunk at {} with {} bytes overlaps bytes already received; "
        "ignored",
        id, offset, data.size());
    return;
  }
  if (download.ranges.size() >= kMaxRanges && !touches_a_range(download.ranges, offset, end)) {
    engine::log::limited::warn(kLog, "Asset {} arrives in more than {} separate pieces; refused",
                               id, kMaxRanges);
    asset_steps::fail_download(manager);
    return;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  if (auto written = download.staged->write_at(offset, bytes); !written) {
    engine::log::limited::warn(kLog, "Failed to write asset {}: {}", id, written.error().message());
    asset_steps::fail_download(manager);
    return;
  }
  add_range(download.ranges, offset, end);
  download.received_bytes += data.size();
  download.last_activity = manager.now;
  if (download.received_bytes % kProgressStep < data.size()) {
    const float percent = static_cast<float>(download.received_bytes) /
                          static_cast<float>(download.expected_size) * 100.0f;
    engine::log::limited::info(kLog, "Asset {} download progress: {:.1f}%", id, percent);
  }
  if (download.complete_announced && download.received_bytes == download.expected_size)
    asset_steps::start_verification(manager);
}

bool handle_asset_complete(ClientAssetManager& manager, AssetId id) {
  if (!manager.current_download) {
    engine::log::limited::warn(kLog, "AssetComplete for {} but no download in progress", id);
    return false;
  }
  AssetDownload& download = *manager.current_download;
  if (download.asset_id != id) {
    engine::log::limited::warn(kLog, "AssetComplete for {} but was downloading {}", id,
                               download.asset_id);
    return false;
  }
  if (download.complete_announced) {
    engine::log::limited::warn(kLog, "AssetComplete for {} repeated; ignored", id);
    return false;
  }
  download.complete_announced = true;
  download.last_activity = manager.now;
  // Chunks travel on their own channel and may still be on their way.
  if (download.received_bytes < download.expected_size) {
    engine::log::limited::info(kLog,
                               "Asset {} complete with {} of {} bytes in; waiting for the rest", id,
                               download.received_bytes, download.expected_size);
    return true;
  }
  asset_steps::start_verification(manager);
  return true;
}

void asset_steps::start_verification(ClientAssetManager& manager) {
  AssetDownload& download = *manager.current_download;
  download.verification = manager.io->spawn(
      [staged = std::move(download.staged), hash = download.expected_hash,
       target = manager.cache_dir / download.cache_name](std::stop_token stop) mutable {
        return verify_download(std::move(staged), hash, target, stop);
      });
}

}  // namespace client::systems
