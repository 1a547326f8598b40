#pragma once
// A server with the game's channel limits and one honest client chatting through it, while
// four hostile connections announce long unreliable messages, send their first slice and move
// on to the next, as fast as a connection may send. The attack runs in every other short
// phase, and each attacked phase is compared with the quiet one before it, so that whatever
// else the machine is doing weighs on both sides of each comparison alike.

#include <cstddef>
#include <vector>

namespace bench::net {

struct PhaseFigures {
  std::vector<double> round_trips_ms;  // the honest client's
  double server_cpu_seconds = 0.0;
  double wall_seconds = 0.0;
  double p99_ms();
  double server_cpu() const { return server_cpu_seconds / wall_seconds; }
};

struct ChurnResult {
  PhaseFigures quiet;
  PhaseFigures attacked;
  // The honest p99 round trip of each attacked phase over that of the quiet phase before it.
  std::vector<double> paired_ratios;
  // Their median: a burst of load elsewhere on the machine moves a few pairs, not the median.
  double ratio() const;
  std::size_t peak_resident_bytes = 0;
  std::size_t attacker_connections = 0;  // the attackers join again each time they are cut off
};

ChurnResult run_claim_churn();

}  // namespace bench::net
