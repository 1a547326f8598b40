#pragma once
// How a connection's channels behave; both ends must use the same configuration.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::net {

enum class ChannelKind { ReliableOrdered, Unreliable };

struct ChannelConfig {
  std::uint8_t id = 0;
  ChannelKind kind = ChannelKind::ReliableOrdered;
  // Reliable channels resend a piece that is still unacknowledged this long after it was sent.
  std::chrono::milliseconds resend_time{100};
  // Bytes a channel may hold: unacknowledged or unsent data on the sending side, incomplete or
  // unread data on the receiving side, each message counting kMessageOverhead on top of its
  // bytes. The largest message a channel carries is memory_limit - kMessageOverhead.
  std::size_t memory_limit = 5 * 1024 * 1024;
};

// What holding one message costs besides its bytes (its records in the channel's containers),
// so that a flood of empty messages counts against the memory limit too.
inline constexpr std::size_t kMessageOverhead = 128;

struct ConnectionConfig {
  std::size_t bytes_per_tick = 1024 * 1024;  // sent per call of send_packets, at most
  std::vector<ChannelConfig> channels;       // ids 0, 1, 2... in order
};

}  // namespace engine::net
