#include "src/app_dirs/staged_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

namespace quarvel::app_dirs {
namespace fs = std::filesystem;
namespace {

std::error_code last_os_error() { return {errno, std::system_category()}; }

}  // namespace

std::expected<StagedFile, std::error_code> StagedFile::create(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path staged = target;
    staged.replace_filename("." + target.filename().string() + ".part-" +
                            std::to_string(::getpid()) + "-" + std::to_string(counter++));
    const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return StagedFile(fd, std::move(staged), target);
    if (errno != EEXIST) return std::unexpected(last_os_error());
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

StagedFile::StagedFile(int fd, fs::path staged, fs::path target)
    : fd_(fd), staged_(std::move(staged)), target_(std::move(target)) {}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      staged_(std::move(other.staged_)),
      target_(std::move(other.target_)) {
  other.staged_.clear();
}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!staged_.empty()) ::unlink(staged_.c_str());
  staged_.clear();
}

std::expected<void, std::error_code> StagedFile::write(std::string_view bytes) {
  if (fd_ < 0) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error());
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

std::expected<void, std::error_code> StagedFile::commit() {
  if (fd_ < 0) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
  // Durable before the rename makes it visible, or a power cut could leave an empty file.
  if (::fsync(fd_) != 0 || ::close(std::exchange(fd_, -1)) != 0 ||
      ::rename(staged_.c_str(), target_.c_str()) != 0) {
    const std::error_code error = last_os_error();
    discard();
    return std::unexpected(error);
  }
  staged_.clear();
  return {};
}

std::expected<void, std::error_code> replace_file(const fs::path& path, std::string_view bytes) {
  auto file = StagedFile::create(path);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->write(bytes); !written) return written;
  return file->commit();
}

}  // namespace quarvel::app_dirs
