#pragma once
// Steps the asset manager's files share: failing an asset into its back-off, making one
// available, and what the I/O pool does with cached and received files.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>

#include "src/bin/client/systems/asset_manager.hpp"

namespace client::systems::asset_steps {

inline constexpr std::string_view kLog = "client::systems::assets";

// A failed try: the asset goes back to the front of the queue, to be asked for once its pause
// is over, or is given up after the last try.
void fail_asset(ClientAssetManager& manager, AssetId id);
// Ends the transfer in progress as a failed try.
void fail_download(ClientAssetManager& manager);
bool given_up(const ClientAssetManager& manager, AssetId id);
void make_available(ClientAssetManager& manager, AssetId id, std::string cache_name,
                    std::optional<ColliderData> collider);
void remember_hash(ClientAssetManager& manager, const std::filesystem::path& path, FileStamp stamp,
                   std::uint64_t hash);
// Once every byte of the transfer in progress is in: hashes, compares and stores it on the
// I/O pool.
void start_verification(ClientAssetManager& manager);

// Applies the cache checks that have ended, in list order; true when any had.
bool take_finished_checks(ClientAssetManager& manager);

// The size and modification time of a regular file; none for anything else.
std::optional<FileStamp> stamp_of(const std::filesystem::path& path);

}  // namespace client::systems::asset_steps
