#include "src/app_dirs/app_dirs.hpp"
#include "src/app_dirs/detail.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace quarvel::app_dirs {
namespace fs = std::filesystem;

namespace {

std::error_code last_os_error() {
  return {errno, std::system_category()};
}

// Folders are created 0777 and files 0666, both before the umask.
IoResult create_dirs(const fs::path& path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) return std::unexpected(error);
  return {};
}

IoResult write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error());
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  // Durable before the rename makes it visible, or a power cut could leave an empty file.
  if (::fsync(fd) != 0) return std::unexpected(last_os_error());
  return {};
}

}  // namespace

std::expected<fs::path, std::error_code> detail::stage_file(const fs::path& path,
                                                            std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path staged = path;
    staged.replace_filename("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                            "-" + std::to_string(counter++));
    int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(last_os_error());
    }
    IoResult written = write_all(fd, bytes);
    int closed = ::close(fd);
    if (written && closed != 0) written = std::unexpected(last_os_error());
    if (!written) {
      ::unlink(staged.c_str());
      return std::unexpected(written.error());
    }
    return staged;
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

IoResult detail::commit_staged(const fs::path& staged, const fs::path& path) {
  if (::rename(staged.c_str(), path.c_str()) != 0) {
    std::error_code error = last_os_error();
    ::unlink(staged.c_str());
    return std::unexpected(error);
  }
  return {};
}

IoResult write_confined(const fs::path& path, std::string_view bytes) {
  if (!is_within_app_dirs(path))
    return std::unexpected(make_error_code(AppDirsError::OutsideAppDirs));
  if (path.has_parent_path()) {
    std::error_code error;
    (void)fs::status(path.parent_path(), error);
    if (error)
      if (auto created = create_dirs(path.parent_path()); !created) return created;
  }
  auto staged = detail::stage_file(path, bytes);
  if (!staged) return std::unexpected(staged.error());
  return detail::commit_staged(*staged, path);
}

IoResult clear_asset_cache() {
  auto dir = assets_cache_dir();
  if (!dir) return {};
  std::error_code error;
  fs::file_status status = fs::symlink_status(*dir, error);
  if (!error && fs::exists(status)) {
    if (!is_within_app_dirs(*dir))
      return std::unexpected(make_error_code(AppDirsError::OutsideAppDirs));
    if (fs::is_directory(status))
      fs::remove_all(*dir, error);
    else
      fs::remove(*dir, error);
    if (error) return std::unexpected(error);
  }
  if (fs::exists(fs::symlink_status(*dir, error))) return {};
  return create_dirs(*dir);
}

IoResult ensure_dir(const fs::path& path) {
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) return create_dirs(path);
  if (!fs::is_directory(status))
    return std::unexpected(std::make_error_code(std::errc::not_a_directory));
  return {};
}

}  // namespace quarvel::app_dirs
