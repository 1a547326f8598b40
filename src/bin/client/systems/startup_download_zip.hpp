#pragma once
// Unpacking of a startup ZIP pack held in memory into the asset cache folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace client::systems {

// Bounds on what one pack may write, so that a small archive cannot fill the disk.
struct ZipLimits {
  std::uint64_t max_entry_bytes = std::uint64_t{512} << 20;
  std::uint64_t max_total_bytes = std::uint64_t{2} << 30;
};

// Writes every regular file of the archive below `cache_dir`, streamed entry by entry through
// a temporary file. Folder entries are skipped; names that could leave the folder, symbolic
// links and device entries are skipped with a warning. Stops at the first error, keeping the
// entries already written.
std::expected<void, std::string> extract_zip(std::string_view bytes,
                                             const std::filesystem::path& cache_dir,
                                             const ZipLimits& limits = {});

}  // namespace client::systems
