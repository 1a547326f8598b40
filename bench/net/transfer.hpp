#pragma once
// One bulk transfer over a reliable channel on loopback, with small timestamped messages sent
// alongside on a second reliable channel; both libraries run the same scenario.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bench::net {

inline constexpr std::size_t kTotalBytes = 64u * 1024 * 1024;
inline constexpr std::size_t kChunkBytes = 64u * 1024;
inline constexpr std::size_t kWindowBytes = 50u * 1024 * 1024;  // the bulk channel's memory limit
inline constexpr std::size_t kSmallBytes = 32;
inline constexpr auto kSmallInterval = std::chrono::milliseconds(1);
inline constexpr auto kRunLimit = std::chrono::seconds(6);

// The 99th percentile of `samples` (sorted in place); 0 when there are none.
inline double p99(std::vector<double>& samples) {
  if (samples.empty()) return 0.0;
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() * 99 / 100];
}

struct TransferResult {
  std::size_t bytes = 0;
  double seconds = 0.0;
  std::vector<double> small_latencies_ms;

  double megabytes_per_second() const { return static_cast<double>(bytes) / 1e6 / seconds; }
  double p99_ms() { return p99(small_latencies_ms); }
};

inline std::int64_t clock_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline std::vector<std::uint8_t> small_message() {
  std::vector<std::uint8_t> message(kSmallBytes);
  std::int64_t now = clock_ns();
  std::memcpy(message.data(), &now, sizeof now);
  return message;
}

inline double latency_ms(const std::uint8_t* small) {
  std::int64_t sent;
  std::memcpy(&sent, small, sizeof sent);
  return static_cast<double>(clock_ns() - sent) / 1e6;
}

TransferResult run_connection_layer(double loss);
TransferResult run_enet(double loss);

}  // namespace bench::net
