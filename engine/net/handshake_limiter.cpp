/*
 * Rations handshake answers per host with token buckets, evicting the least recently heard host
 * when the table is full.
 */
#include "engine/net/handshake_limiter.hpp"

#include <algorithm>

namespace engine::net {

bool HandshakeLimiter::allow(const Address& from, Duration now) {
  const Address::HostKey host = from.host_key();
  auto it = buckets_.find(host);
  if (it == buckets_.end()) {
    if (buckets_.size() >= kMaxHosts) {
      buckets_.erase(recency_.front());
      recency_.pop_front();
    }
    it = buckets_.emplace(host, Bucket{kBurst, now, recency_.insert(recency_.end(), host)}).first;
  } else {
    recency_.splice(recency_.end(), recency_, it->second.place);
  }
  Bucket& bucket = it->second;
  double elapsed = std::chrono::duration<double>(now - bucket.last).count();
  // Refill is capped at kBurst: half a second adds 10 tokens, so 15 become 20, not 25. A clock
  // step backwards adds nothing.
  bucket.tokens = std::min(kBurst, bucket.tokens + std::max(0.0, elapsed) * kPacketsPerSecond);
  bucket.last = now;
  if (bucket.tokens < 1.0) return false;
  bucket.tokens -= 1.0;
  return true;
}

}  // namespace engine::net
