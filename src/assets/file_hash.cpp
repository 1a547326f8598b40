/*
 * Computes XXH3-64 digests, in one call for bytes in memory and block by block for files.
 * hash_file feeds each block it reads into a streaming state, so memory use does not grow with the
 * file, and the digest equals that of the same bytes hashed at once. The descriptor and the state
 * are held by owners that release them on each return path.
 */
#include "src/assets/file_hash.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <xxhash.h>
#if defined(__x86_64__)
// The library picks the widest vector unit the processor has when first called.
#include <xxh_x86dispatch.h>
#endif

#include <cerrno>
#include <memory>
#include <utility>

namespace quarvel::assets {
namespace {

// Large enough that system calls cost little next to hashing, small enough to stay in cache.
constexpr std::size_t kBlock = 262144;

struct StateDeleter {
  void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::uint64_t xxh3_64(std::span<const std::uint8_t> bytes) {
  return XXH3_64bits(bytes.data(), bytes.size());
}

std::expected<std::uint64_t, std::error_code> hash_file(const std::filesystem::path& path,
                                                        std::stop_token stop) {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(std::error_code(errno, std::system_category()));
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  std::unique_ptr<XXH3_state_t, StateDeleter> state(XXH3_createState());
  if (!state || XXH3_64bits_reset(state.get()) == XXH_ERROR)
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  // The buffer starts uninitialised; just the `got` bytes filled by a read are hashed.
  auto block = std::make_unique_for_overwrite<std::uint8_t[]>(kBlock);
  for (;;) {
    // Checked before each read, so a stop request waits for one block at most.
    if (stop.stop_requested())
      return std::unexpected(std::make_error_code(std::errc::operation_canceled));
    const ssize_t got = ::read(fd.get(), block.get(), kBlock);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::error_code(errno, std::system_category()));
    }
    // A read of 0 bytes is the end of the file; an empty file gets the digest of no bytes.
    if (got == 0) break;
    XXH3_64bits_update(state.get(), block.get(), static_cast<std::size_t>(got));
  }
  return XXH3_64bits_digest(state.get());
}

}  // namespace quarvel::assets
