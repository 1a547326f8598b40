#pragma once
// A token bucket per source host for the handshake packets a server answers: one host gets a
// few answers a second however fast it asks, from however many ports. The table is bounded;
// when it is full the host heard from least recently gives way. That host's bucket has had
// the longest to refill, so forgetting it can only let it through sooner, while a host that
// keeps asking stays known and stays held back.

#include <cstddef>
#include <list>
#include <map>

#include "engine/net/address.hpp"
#include "engine/net/timing.hpp"

namespace engine::net {

class HandshakeLimiter {
 public:
  // Whether a packet from `from` may be answered at `now`; takes a token when it may.
  bool allow(const Address& from, Duration now);
  std::size_t tracked_hosts() const { return buckets_.size(); }

  // An honest client sends one handshake packet per kHandshakeResendInterval; a few behind
  // one address (a shared NAT) may start together.
  static constexpr double kPacketsPerSecond = 20.0;
  static constexpr double kBurst = 20.0;
  static constexpr std::size_t kMaxHosts = 4096;

 private:
  using Recency = std::list<Address::HostKey>;  // least recent first
  struct Bucket {
    double tokens = kBurst;
    Duration last{};
    Recency::iterator place;
  };
  // Ordered, so forged addresses chosen to collide cannot slow the look-up down.
  std::map<Address::HostKey, Bucket> buckets_;
  Recency recency_;
};

}  // namespace engine::net
