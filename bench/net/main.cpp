// Moves 64 MiB over one reliable channel on loopback with the connection layer and with ENet,
// at 0% and 5% simulated loss, and prints throughput, the 99th-percentile latency of small
// messages sent alongside, and the throughput ratio (connection layer / ENet). Before that, a
// server under attack: an honest client's round trips, the server's CPU and the process's
// resident memory while four hostile connections churn slice claims, against a quiet run.

#include <fmt/format.h>

#include <cstdio>

#include "bench/net/claim_churn.hpp"
#include "bench/net/transfer.hpp"

namespace {

void report(const char* library, double loss, bench::net::TransferResult& result) {
  std::string p99 = result.small_latencies_ms.empty() ? std::string("none delivered")
                                                      : fmt::format("{:.2f} ms", result.p99_ms());
  fmt::print(
      "{:<16} loss {:2.0f}%: {:5.1f} MiB in {:5.2f} s, {:7.1f} MB/s, small-message p99 {}{}\n",
      library, loss * 100, static_cast<double>(result.bytes) / (1024.0 * 1024.0), result.seconds,
      result.megabytes_per_second(), p99,
      result.bytes < bench::net::kTotalBytes ? " (time limit reached)" : "");
}

void report(const char* phase, bench::net::PhaseFigures& figures) {
  fmt::print("{:<30}: honest round trip p99 {:.2f} ms over {} chats, server CPU {:.0f}%\n", phase,
             figures.p99_ms(), figures.round_trips_ms.size(), figures.server_cpu() * 100);
}

}  // namespace

int main() {
  // First, while the process is small, so its resident memory is the server's.
  bench::net::ChurnResult churn = bench::net::run_claim_churn();
  report("quiet", churn.quiet);
  report("4 connections churning claims", churn.attacked);
  fmt::print(
      "ratio {:.2f} (honest p99 round trip under attack / without, median of {} pairs of phases; "
      "all phases pooled {:.2f}; target at most 2)\n",
      churn.ratio(), churn.paired_ratios.size(), churn.attacked.p99_ms() / churn.quiet.p99_ms());
  fmt::print(
      "resident memory under attack {:.1f} MB (whole process, target under 64 MB); the attackers "
      "were cut off and joined again {} times\n",
      static_cast<double>(churn.peak_resident_bytes) / 1e6, churn.attacker_connections);
  std::fflush(stdout);

  for (double loss : {0.0, 0.05}) {
    bench::net::TransferResult ours = bench::net::run_connection_layer(loss);
    bench::net::TransferResult enet = bench::net::run_enet(loss);
    report("connection layer", loss, ours);
    report("enet", loss, enet);
    fmt::print("ratio {:.2f} (throughput, connection layer / enet, {:.0f}% loss)\n",
               ours.megabytes_per_second() / enet.megabytes_per_second(), loss * 100);
    std::fflush(stdout);
  }
  return 0;
}
