/*
 * Writes bytes to a uniquely named temporary file and puts it in place of the target with a
 * rename. An object comes from create, is filled by write and write_at, and ends with commit,
 * after which further writes are refused. Until then the descriptor and the temporary path are
 * what the object owns, and discard, run by the destructor, gives both up, so callers can simply
 * return on an error. The process id placed in each name by staging_name is what
 * remove_stale_staged_files reads back to find leftovers.
 */
#include "src/app_dirs/staged_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarvel::app_dirs {
namespace fs = std::filesystem;
namespace {

std::error_code last_os_error() {
  return {errno, std::system_category()};
}

constexpr std::string_view kPartMarker = ".part-";

// The process id in a temporary name, or nothing for any other name.
std::optional<pid_t> staging_process(const std::string& name) {
  // The last marker counts, since the target's own name may contain one: ".a.part-b.part-812-3"
  // gives process 812 and counter 3.
  const std::size_t marker = name.rfind(kPartMarker);
  if (!name.starts_with('.') || marker == std::string::npos) return std::nullopt;
  const char* begin = name.data() + marker + kPartMarker.size();
  const char* end = name.data() + name.size();
  pid_t pid = 0;
  unsigned counter = 0;
  auto [dash, pid_error] = std::from_chars(begin, end, pid);
  // The test for `end` has to come before the dereference, as the digits may run to the end of the
  // name. Ids of 0 or below are refused because kill would take them as process groups.
  if (pid_error != std::errc{} || pid <= 0 || dash == end || *dash != '-') return std::nullopt;
  auto [rest, counter_error] = std::from_chars(dash + 1, end, counter);
  // Nothing may follow the counter, so ".a.part-812-3.txt" is not a staging name.
  if (counter_error != std::errc{} || rest != end) return std::nullopt;
  return pid;
}

bool process_running(pid_t pid) {
  // Signal 0 delivers nothing and just checks that the process exists. EPERM means it exists but
  // may not be signalled by this user, so it counts as running.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

bool is_staging_name(std::string_view file_name) {
  return staging_process(std::string(file_name)).has_value();
}

fs::path staging_name(const fs::path& target) {
  // Shared by all threads of the process; the atomic increment gives two concurrent writers of one
  // target different names.
  static std::atomic<unsigned> counter{0};
  fs::path staged = target;
  staged.replace_filename("." + target.filename().string() + std::string(kPartMarker) +
                          std::to_string(::getpid()) + "-" + std::to_string(counter++));
  return staged;
}

std::expected<StagedFile, std::error_code> StagedFile::create(const fs::path& target) {
  // A replaced file keeps its permission bits (a read-only file stays read-only).
  struct stat old {};
  const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path staged = staging_name(target);
    // O_EXCL makes the open fail with EEXIST if the name is taken, and the next attempt then gets
    // a new counter value.
    const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(last_os_error());
    }
    StagedFile file(fd, std::move(staged), target);
    // Set explicitly because the mode given to open is cut by the umask. On failure `file` goes
    // out of scope, which closes and unlinks the temporary file.
    if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0)
      return std::unexpected(last_os_error());
    return file;
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

StagedFile::StagedFile(int fd, fs::path staged, fs::path target)
    : fd_(fd), staged_(std::move(staged)), target_(std::move(target)) {}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      staged_(std::move(other.staged_)),
      target_(std::move(other.target_)) {
  // A moved-from path has an unspecified value; if it kept the name, the destructor of `other`
  // would unlink the file this object now owns.
  other.staged_.clear();
}

StagedFile::~StagedFile() {
  discard();
}

void StagedFile::discard() {
  // Both members are reset as they are released, so a second call, such as the destructor's after
  // a failed commit, does nothing.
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
    // A write may take fewer bytes than asked; the loop goes on with the remainder.
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

std::expected<void, std::error_code> StagedFile::write_at(std::uint64_t offset,
                                                          std::string_view bytes) {
  if (fd_ < 0) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
  while (!bytes.empty()) {
    // off_t is signed, so a larger offset would change value in the cast below. The test is inside
    // the loop because `offset` grows with each partial write.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
      return std::unexpected(std::make_error_code(std::errc::file_too_large));
    // pwrite leaves the file position alone, so a later write() continues where the previous
    // write() ended.
    const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error());
    }
    bytes.remove_prefix(static_cast<size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  return {};
}

std::expected<void, std::error_code> StagedFile::commit() {
  if (fd_ < 0) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
  // Durable before the rename makes it visible, or a power cut could leave an empty file.
  if (::fsync(fd_) != 0 || ::close(std::exchange(fd_, -1)) != 0 ||
      ::rename(staged_.c_str(), target_.c_str()) != 0) {
    // Taken before discard, whose close and unlink may overwrite errno.
    const std::error_code error = last_os_error();
    discard();
    return std::unexpected(error);
  }
  // The temporary name no longer exists after the rename, so the destructor must not try to unlink
  // it. If the folder sync below fails, the error is returned although the target has already been
  // replaced.
  staged_.clear();
  // A bare name such as "a.txt" has an empty parent path, which cannot be opened, so the current
  // folder stands in.
  return sync_folder(target_.parent_path().empty() ? fs::path(".") : target_.parent_path());
}

std::expected<void, std::error_code> sync_folder(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error());
  const bool synced = ::fsync(fd) == 0;
  // Read before close can change errno; it has meaning only if the sync failed.
  const std::error_code error = last_os_error();
  ::close(fd);
  if (!synced) return std::unexpected(error);
  return {};
}

std::expected<void, std::error_code> replace_file(const fs::path& path, std::string_view bytes) {
  auto file = StagedFile::create(path);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->write(bytes); !written) return written;
  return file->commit();
}

std::size_t remove_stale_staged_files(const fs::path& dir) {
  // Paths are collected first and removed after the walk, so the iterator never stands on an entry
  // that has just been deleted.
  std::vector<fs::path> stale;
  std::error_code error;
  for (fs::recursive_directory_iterator
           it(dir, fs::directory_options::skip_permission_denied, error),
       end;
       !error && it != end; it.increment(error)) {
    auto pid = staging_process(it->path().filename().string());
    if (!pid || process_running(*pid)) continue;
    stale.push_back(it->path());
    std::error_code kind_error;
    // A stale folder goes as a whole, so there is no need to look for stale names inside it.
    if (it->is_directory(kind_error)) it.disable_recursion_pending();
  }
  std::size_t removed = 0;
  for (const fs::path& path : stale) removed += fs::remove_all(path, error) > 0 ? 1 : 0;
  return removed;
}

}  // namespace quarvel::app_dirs
