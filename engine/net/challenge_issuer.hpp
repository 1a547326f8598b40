#pragma once
// Stateless handshake challenges. The server answers a request with a keyed MAC of the sender's
// address, its client id and the current period, and recognises the echo by computing the MAC
// again: a flood of requests, forged sources included, leaves nothing behind to fill up.

#include <array>
#include <cstdint>

#include "engine/net/address.hpp"
#include "engine/net/timing.hpp"

namespace engine::net {

class ChallengeIssuer {
 public:
  ChallengeIssuer();  // a fresh random key

  std::uint64_t issue(const Address& from, std::uint64_t client_id, Duration now) const;
  // A challenge stays valid until the end of the period after the one it was issued in, so
  // at least one period: longer than any client keeps trying.
  bool verify(const Address& from, std::uint64_t client_id, std::uint64_t challenge,
              Duration now) const;

  static constexpr Duration kPeriod = kHandshakeTimeout;

 private:
  std::uint64_t mac(const Address& from, std::uint64_t client_id, std::int64_t period) const;

  std::array<std::uint8_t, 32> key_;
};

}  // namespace engine::net
