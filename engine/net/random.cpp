#include "engine/net/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace engine::net {

void secure_random_bytes(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::abort();  // the kernel's random source cannot fail on a working system
    }
    filled += static_cast<std::size_t>(got);
  }
}

}  // namespace engine::net
