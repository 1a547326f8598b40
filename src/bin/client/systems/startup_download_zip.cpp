#include "src/bin/client/systems/startup_download_zip.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "engine/log/log.hpp"
#include "src/app_dirs/staged_file.hpp"
#include "src/bin/client/systems/startup_download_tools.hpp"
#include "src/bin/client/systems/startup_download_zip_check.hpp"

namespace client::systems {
namespace {

constexpr std::string_view kLog = "client::systems::startup_assets";

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

// The free room on the cache's disk is looked at again after each such stretch written.
constexpr std::uint64_t kRoomCheckBytes = std::uint64_t{1} << 20;

constexpr std::string_view kStopped = "Stopped before the end of the pack";

std::string archive_error(archive* reader) {
  const char* text = archive_error_string(reader);
  return text ? text : "unknown error";
}

std::string entry_name(archive_entry* entry) {
  if (const char* utf8 = archive_entry_pathname_utf8(entry)) return utf8;
  if (const char* raw = archive_entry_pathname(entry)) return raw;
  return {};
}

// Bytes the cache's file system has free, or nothing when it cannot tell.
std::optional<std::uint64_t> free_bytes(const std::filesystem::path& folder) {
  std::error_code error;
  const std::filesystem::space_info space = std::filesystem::space(folder, error);
  if (error) return std::nullopt;
  return space.available;
}

std::unexpected<std::string> too_little_room(const ZipLimits& limits) {
  return std::unexpected(fmt::format(
      "Failed to write file: the pack would leave less than {} bytes free on the cache's disk",
      limits.min_free_bytes));
}

// How much of the archive the reader has taken so far.
std::uint64_t archive_bytes_read(archive* reader) {
  return static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_filter_bytes(reader, -1)));
}

// Whether `written` bytes that came from `read` archive bytes expand more than a pack may.
bool over_ratio(std::uint64_t written, std::uint64_t read, const ZipLimits& limits) {
  return written > limits.ratio_from_bytes && written > limits.max_ratio * read;
}

// Streams the current entry's data into `out`, keeping within the limits.
std::expected<void, std::string> write_entry(archive* reader, archive_entry* entry,
                                             const std::filesystem::path& out,
                                             const ZipLimits& limits, std::uint64_t& total,
                                             std::stop_token stop) {
  const bool declares_size = archive_entry_size_is_set(entry) != 0;
  const auto declared =
      static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry)));
  if (const auto available = free_bytes(out.parent_path());
      available && *available < declared + limits.min_free_bytes)
    return too_little_room(limits);
  auto file = quarvel::app_dirs::StagedFile::create(out);
  if (!file) return std::unexpected("Failed to write file: " + file.error().message());
  std::array<char, 64 * 1024> buffer;
  const std::uint64_t entry_start = archive_bytes_read(reader);
  std::uint64_t entry_bytes = 0;
  std::uint64_t room_checked_at = total;
  for (;;) {
    // A large entry takes a while to unpack; the app gives its tasks little time when it ends.
    if (stop.stop_requested()) return std::unexpected(std::string(kStopped));
    const la_ssize_t read = archive_read_data(reader, buffer.data(), buffer.size());
    if (read < 0) return std::unexpected("Failed to read file from ZIP: " + archive_error(reader));
    if (read == 0) break;
    entry_bytes += static_cast<std::uint64_t>(read);
    total += static_cast<std::uint64_t>(read);
    if (declares_size && entry_bytes > declared) {
      return std::unexpected(fmt::format(
          "Failed to read file from ZIP: entry larger than the {} bytes its header declares",
          declared));
    }
    if (entry_bytes > limits.max_entry_bytes) {
      return std::unexpected(
          fmt::format("Failed to read file from ZIP: entry larger than the limit of {} bytes",
                      limits.max_entry_bytes));
    }
    if (total > limits.max_total_bytes) {
      return std::unexpected(fmt::format(
          "Failed to read file from ZIP: archive content larger than the limit of {} bytes",
          limits.max_total_bytes));
    }
    const std::uint64_t archive_read = archive_bytes_read(reader);
    if (over_ratio(entry_bytes, archive_read - std::min(archive_read, entry_start), limits) ||
        over_ratio(total, archive_read, limits)) {
      return std::unexpected(
          fmt::format("Failed to read file from ZIP: compressed more than {}:1", limits.max_ratio));
    }
    if (total - room_checked_at >= kRoomCheckBytes) {
      room_checked_at = total;
      if (const auto available = free_bytes(out.parent_path());
          available && *available < limits.min_free_bytes)
        return too_little_room(limits);
    }
    if (auto written = file->write({buffer.data(), static_cast<std::size_t>(read)}); !written) {
      return std::unexpected("Failed to write file: " + written.error().message());
    }
  }
  if (auto committed = file->commit(); !committed) {
    return std::unexpected("Failed to write file: " + committed.error().message());
  }
  return {};
}

// A folder in the cache that holds a pack while it is written, removed with whatever is left
// in it. It lies in the cache folder itself, so moving its files into place is a rename.
class StagingFolder {
 public:
  explicit StagingFolder(const std::filesystem::path& cache_dir)
      : path_(quarvel::app_dirs::staging_name(cache_dir / "pack")) {}
  ~StagingFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Moves the pack's files from the staging folder into the cache, then flushes the folders that
// took them.
std::expected<void, std::string> move_into_place(const std::filesystem::path& staging,
                                                 const std::filesystem::path& cache_dir,
                                                 const std::vector<PackEntry>& entries) {
  std::set<std::filesystem::path> folders;
  for (const PackEntry& entry : entries) {
    const auto from = confined_destination(staging, entry.name);
    const auto to = confined_destination(cache_dir, entry.name);
    std::error_code error;
    std::filesystem::create_directories(to->parent_path(), error);
    if (error) return std::unexpected("Failed to create directory: " + error.message());
    std::filesystem::rename(*from, *to, error);
    if (error) return std::unexpected("Failed to write file: " + error.message());
    folders.insert(to->parent_path());
  }
  for (const std::filesystem::path& folder : folders)
    if (auto synced = quarvel::app_dirs::sync_folder(folder); !synced)
      return std::unexpected("Failed to write file: " + synced.error().message());
  return {};
}

}  // namespace

std::expected<std::vector<PackEntry>, std::string> extract_zip(
    std::string_view bytes, const std::filesystem::path& cache_dir, const ZipLimits& limits,
    std::stop_token stop) {
  const auto entries = check_zip_structure(bytes);
  if (!entries) return std::unexpected(entries.error());
  if (*entries == 0) return std::vector<PackEntry>{};
  ArchivePtr reader(archive_read_new(), &archive_read_free);
  if (!reader) return std::unexpected("Failed to open ZIP: out of memory");
  // The reader of the central directory only: it reads the entries that were checked above.
  archive_read_support_format_zip_seekable(reader.get());
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return std::unexpected("Failed to open ZIP: " + archive_error(reader.get()));
  }

  // The pack goes to a staging folder first and into place only once all of it is written, so
  // a failure part way (a full disk, a broken entry, the client closing) leaves the cache with
  // the previous pack whole rather than a mix of two.
  StagingFolder staging(cache_dir);
  std::vector<PackEntry> written;
  std::uint64_t total = 0;
  for (;;) {
    if (stop.stop_requested()) return std::unexpected(std::string(kStopped));
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) {
      return std::unexpected("Failed to read ZIP entry: " + archive_error(reader.get()));
    }
    const std::string name = entry_name(entry);
    const auto type = archive_entry_filetype(entry);
    if (name.ends_with('/') || type == AE_IFDIR) continue;

    // Links and device nodes are never recreated: a link could point writes outside the cache.
    const bool safe = type == AE_IFREG && confined_destination(cache_dir, name);
    const auto out = safe ? confined_destination(staging.path(), name) : std::nullopt;
    if (!out) {
      engine::log::warn(kLog, "Skipping unsafe ZIP entry path: {}", name);
      continue;
    }
    std::error_code error;
    std::filesystem::create_directories(out->parent_path(), error);
    if (error) return std::unexpected("Failed to create directory: " + error.message());
    const std::uint64_t before = total;
    if (auto entry_written = write_entry(reader.get(), entry, *out, limits, total, stop);
        !entry_written)
      return std::unexpected(std::move(entry_written.error()));
    // A name the pack repeats holds what its last entry wrote.
    std::erase_if(written, [&](const PackEntry& earlier) { return earlier.name == name; });
    written.push_back({name, total - before});
  }
  if (auto moved = move_into_place(staging.path(), cache_dir, written); !moved)
    return std::unexpected(std::move(moved.error()));
  return written;
}

}  // namespace client::systems
