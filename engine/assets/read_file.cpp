/*
 * Reads a whole file into memory through raw POSIX calls, in chunks of up to 64 KiB, until read
 * reports the end.
 */
#include "engine/assets/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace engine::assets {

std::expected<std::vector<std::uint8_t>, std::string> read_file_bytes(
    const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(fmt::format("cannot open {}: {}", path.string(), std::strerror(errno)));
  std::vector<std::uint8_t> bytes;
  struct stat info {};
  // Only a hint that spares reallocations: the loop relies on read alone, so a size of 0 or a
  // failed fstat still works.
  if (::fstat(fd, &info) == 0 && info.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return std::unexpected(
          fmt::format("cannot read {}: {}", path.string(), std::strerror(error)));
    }
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  ::close(fd);
  return bytes;
}

}  // namespace engine::assets
