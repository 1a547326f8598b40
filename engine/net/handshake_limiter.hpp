#pragma once
// A token bucket per source address for the handshake packets a server answers: one address
// gets a few answers a second however fast it asks. The table is bounded; when it fills it
// starts afresh, which can only let an address through sooner, never lock one out.

#include <cstddef>
#include <map>

#include "engine/net/address.hpp"
#include "engine/net/timing.hpp"

namespace engine::net {

class HandshakeLimiter {
 public:
  // Whether a packet from `from` may be answered at `now`; takes a token when it may.
  bool allow(const Address& from, Duration now);
  std::size_t tracked_addresses() const { return buckets_.size(); }

  // An honest client sends one handshake packet per kHandshakeResendInterval.
  static constexpr double kPacketsPerSecond = 20.0;
  static constexpr double kBurst = 20.0;
  static constexpr std::size_t kMaxAddresses = 4096;

 private:
  struct Bucket {
    double tokens = kBurst;
    Duration last{};
  };
  // Ordered, so forged addresses chosen to collide cannot slow the look-up down.
  std::map<Address, Bucket> buckets_;
};

}  // namespace engine::net
