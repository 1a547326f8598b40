#pragma once
// Replacing writes: bytes go to a temporary file beside the target, which is renamed over it
// only once everything is written and synced, so a crash, a broken download or a full disk
// never leaves a torn file that a later run would read.

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace quarvel::app_dirs {

class StagedFile {
 public:
  // Opens a new temporary file in the folder of `target` (which must exist).
  static std::expected<StagedFile, std::error_code> create(const std::filesystem::path& target);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~StagedFile();

  std::expected<void, std::error_code> write(std::string_view bytes);
  // Flushes the data to disk and renames the file over the target.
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

}  // namespace quarvel::app_dirs
