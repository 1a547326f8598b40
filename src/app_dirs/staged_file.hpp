#pragma once
// Replacing writes: bytes go to a temporary file beside the target, which is renamed over it
// only once everything is written and synced, so a crash, a broken download or a full disk
// never leaves a torn file that a later run would read. Temporary names end in
// ".part-<process id>-<n>", so a later run can tell which were left by a process that died.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace quarvel::app_dirs {

class StagedFile {
 public:
  // Opens a new temporary file in the folder of `target` (which must exist), with the
  // permission bits of the file it will replace, if there is one.
  static std::expected<StagedFile, std::error_code> create(const std::filesystem::path& target);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~StagedFile();

  std::expected<void, std::error_code> write(std::string_view bytes);
  // Writes `bytes` at `offset` of the file, whatever has been written before; the gap before
  // an offset past the end reads as zeros.
  std::expected<void, std::error_code> write_at(std::uint64_t offset, std::string_view bytes);
  // The temporary file, for reading back what was written before the commit.
  const std::filesystem::path& staged_path() const { return staged_; }
  // Flushes the data to disk, renames the file over the target and flushes its folder.
  std::expected<void, std::error_code> commit();

 private:
  StagedFile(int fd, std::filesystem::path staged, std::filesystem::path target);
  void discard();

  int fd_;
  std::filesystem::path staged_;
  std::filesystem::path target_;
};

// Replaces the file at `path` with `bytes` through a StagedFile.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& path,
                                                  std::string_view bytes);

// Flushes a folder's entries to disk, so that a rename into it survives a power cut.
std::expected<void, std::error_code> sync_folder(const std::filesystem::path& dir);

// A fresh temporary name beside `target`: "." + its name + ".part-<process id>-<n>".
std::filesystem::path staging_name(const std::filesystem::path& target);

// Whether `file_name` (a name without folders) is one that staging_name hands out.
bool is_staging_name(std::string_view file_name);

// Removes the temporary files and folders below `dir` (at any depth, links not followed) whose
// process is no longer running: what an interrupted write left behind. Returns how many went.
std::size_t remove_stale_staged_files(const std::filesystem::path& dir);

}  // namespace quarvel::app_dirs
