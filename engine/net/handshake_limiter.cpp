#include "engine/net/handshake_limiter.hpp"

#include <algorithm>

namespace engine::net {

bool HandshakeLimiter::allow(const Address& from, Duration now) {
  auto it = buckets_.find(from);
  if (it == buckets_.end()) {
    if (buckets_.size() >= kMaxAddresses) buckets_.clear();
    it = buckets_.emplace(from, Bucket{kBurst, now}).first;
  }
  Bucket& bucket = it->second;
  double elapsed = std::chrono::duration<double>(now - bucket.last).count();
  bucket.tokens = std::min(kBurst, bucket.tokens + std::max(0.0, elapsed) * kPacketsPerSecond);
  bucket.last = now;
  if (bucket.tokens < 1.0) return false;
  bucket.tokens -= 1.0;
  return true;
}

}  // namespace engine::net
