#pragma once
// What a connection measures about itself.

#include <cstdint>

namespace engine::net {

struct ConnectionStats {
  double rtt = 0.0;          // round-trip time in seconds, smoothed
  double packet_loss = 0.0;  // fraction of sent packets never acknowledged, smoothed (0..1)
  double bytes_sent_per_second = 0.0;
  double bytes_received_per_second = 0.0;
  std::uint64_t packets_sent = 0;
  std::uint64_t packets_received = 0;
  std::uint64_t packets_dropped = 0;   // received but malformed or refused
  std::uint64_t messages_dropped = 0;  // unreliable messages dropped at a memory limit
};

}  // namespace engine::net
