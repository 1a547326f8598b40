#include "engine/net/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace engine::net {

std::uint64_t secure_random_u64() {
  std::uint64_t value = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  std::size_t filled = 0;
  while (filled < sizeof value) {
    ssize_t got = getrandom(bytes + filled, sizeof value - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::abort();  // the kernel's random source cannot fail on a working system
    }
    filled += static_cast<std::size_t>(got);
  }
  return value;
}

}  // namespace engine::net
