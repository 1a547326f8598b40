#pragma once

#include <cstdint>

namespace client {

// The id this client presents in the connection handshake: its start time in nanoseconds since
// the UNIX epoch, fixed for the whole run.
struct ClientId {
  std::uint64_t value = 0;
};

}  // namespace client
