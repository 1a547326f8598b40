#pragma once
// Unpacking of a startup ZIP pack held in memory into the asset cache folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace client::systems {

// Bounds on what one pack may write, so that a small archive cannot fill the disk. A pack is
// refused as soon as it passes one: an entry beyond its size cap or the size its header
// declares, the pack beyond its total, an entry or the pack past `ratio_from_bytes` written
// more than `max_ratio` times the bytes it took from the archive, or the cache's file system
// left with less than `min_free_bytes`.
struct ZipLimits {
  std::uint64_t max_entry_bytes = std::uint64_t{512} << 20;
  std::uint64_t max_total_bytes = std::uint64_t{2} << 30;
  std::uint64_t max_ratio = 1000;
  std::uint64_t ratio_from_bytes = std::uint64_t{1} << 20;
  std::uint64_t min_free_bytes = std::uint64_t{1} << 30;
};

// A file that a pack put in the cache: its name in the pack (its path below the cache folder)
// and its size.
struct PackEntry {
  std::string name;
  std::uint64_t size = 0;
  friend bool operator==(const PackEntry&, const PackEntry&) = default;
};

// Writes every regular file of the archive below `cache_dir` and returns the files written.
// The archive's structure is checked first (see check_zip_structure). Entries are streamed one
// by one into a staging folder in `cache_dir` and moved into place only once the whole pack is
// written. Folder entries are skipped; names that confined_destination refuses, symbolic links
// and device entries are skipped with a warning. Stops at the first error, and between entries
// once `stop` is requested, leaving the cache as it was.
std::expected<std::vector<PackEntry>, std::string> extract_zip(
    std::string_view bytes, const std::filesystem::path& cache_dir, const ZipLimits& limits = {},
    std::stop_token stop = {});

}  // namespace client::systems
