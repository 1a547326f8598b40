#include "bench/net/claim_churn.hpp"

#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "bench/net/transfer.hpp"
#include "engine/net/client_transport.hpp"
#include "engine/net/server.hpp"
#include "engine/net/udp_socket.hpp"
#include "tests/support/hostile_peer/hostile_peer.hpp"

namespace bench::net {
namespace {

using namespace engine::net;
using namespace std::chrono_literals;

constexpr std::uint64_t kProtocolId = 7;
constexpr std::uint64_t kHonestId = 1;
constexpr int kAttackers = 4;
// Phases short enough that the machine's load changes little within a pair, long enough for
// a few hundred round trips each.
constexpr auto kPhase = 50ms;
constexpr int kPhases = 60;
constexpr auto kServerTick = 1ms;
constexpr auto kChatInterval = 250us;

// The game's channels.
ConnectionConfig config() {
  return ConnectionConfig{1'048'576,
                          {{0, ChannelKind::ReliableOrdered, 100ms, 52'428'800},
                           {1, ChannelKind::Unreliable, 0ms, 10'485'760},
                           {2, ChannelKind::ReliableOrdered, 200ms, 52'428'800}}};
}

Duration now() {
  return Duration(clock_ns());
}

double thread_cpu_seconds() {
  timespec time{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

std::unique_ptr<UdpSocket> loopback_socket() {
  auto socket = UdpSocket::bind(Address::loopback(Family::V4, 0));
  if (!socket) {
    std::fprintf(stderr, "bind failed: %s\n", socket.error().message().c_str());
    std::exit(1);
  }
  return std::move(*socket);
}

// Echoes the honest client's chat and reads (and drops) everything the others send; its CPU
// and wall time go to the phase each tick began in.
void serve(Server& server, const std::atomic<bool>& stop, const std::atomic<bool>& attacking,
           ChurnResult& result) {
  double cpu = thread_cpu_seconds();
  auto wall = std::chrono::steady_clock::now();
  for (auto next = wall; !stop; next += kServerTick) {
    PhaseFigures& phase = attacking ? result.attacked : result.quiet;
    server.update(now());
    while (server.next_event()) {
    }
    for (std::uint64_t id : server.client_ids())
      for (std::uint8_t channel = 0; channel < 3; ++channel)
        while (auto message = server.receive_message(id, channel))
          if (id == kHonestId) server.send_message(id, channel, std::move(*message));
    server.send_packets(now());
    std::this_thread::sleep_until(next);
    double cpu_now = thread_cpu_seconds();
    auto wall_now = std::chrono::steady_clock::now();
    phase.server_cpu_seconds += cpu_now - cpu;
    phase.wall_seconds += std::chrono::duration<double>(wall_now - wall).count();
    cpu = cpu_now;
    wall = wall_now;
  }
}

// Four hostile connections, each sending first slices of the longest unreliable message at
// bytes_per_tick per 60 Hz tick; one that is cut off joins again from a fresh host (127.0.1.x
// on), as an attacker with many addresses could, so the server's limits per host never slow
// the attack down.
void attack(const Address& server, const std::atomic<bool>& stop,
            const std::atomic<bool>& attacking, std::size_t& connections) {
  const std::size_t claim = config().channels[1].memory_limit - kMessageOverhead;
  const std::vector<std::uint8_t> slice(kSliceSize, 7);
  const std::size_t per_millisecond = config().bytes_per_tick * 60 / 1000 / (kSliceSize + 20);
  std::vector<std::unique_ptr<test::HostilePeer>> peers(kAttackers);
  std::uint64_t next_id = 1000, next_message = 0;
  std::uint32_t next_host = 0;
  auto fresh_host = [&] {
    std::uint32_t host = 256 + next_host++ % 65000;
    return *Address::parse(fmt::format("127.0.{}.{}:0", host / 256, host % 256));
  };
  auto wait = [] { std::this_thread::sleep_for(200us); };
  for (auto next = std::chrono::steady_clock::now(); !stop; next += 1ms) {
    std::this_thread::sleep_until(next);
    if (!attacking) continue;
    for (auto& peer : peers) {
      if (peer) peer->receive();
      if (!peer || peer->notice_reason()) {
        peer = std::make_unique<test::HostilePeer>(fresh_host());
        if (!peer->join(server, kProtocolId, next_id++, wait)) continue;
        ++connections;
      }
      for (std::size_t i = 0; i < per_millisecond; ++i) {
        MessageUnit unit{1, next_message++, 0, slice_count_for(claim), slice};
        peer->send_units(std::span(&unit, 1));
      }
    }
  }
}

}  // namespace

double PhaseFigures::p99_ms() {
  return p99(round_trips_ms);
}

double ChurnResult::ratio() const {
  if (paired_ratios.empty()) return 0.0;
  std::vector<double> sorted = paired_ratios;
  std::sort(sorted.begin(), sorted.end());
  std::size_t middle = sorted.size() / 2;
  return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

ChurnResult run_claim_churn() {
  ChurnResult result;
  Server server(
      loopback_socket(),
      ServerConfig{.protocol_id = kProtocolId, .max_clients = 64, .connection = config()});
  std::atomic<bool> stop = false, attacking = false;
  std::thread server_thread([&] { serve(server, stop, attacking, result); });
  std::thread attack_thread(
      [&] { attack(server.local_address(), stop, attacking, result.attacker_connections); });

  Connection client(config());
  auto transport = ClientTransport::create(loopback_socket(),
                                           {kProtocolId, kHonestId, server.local_address()}, now());
  auto pump = [&] {
    transport->update(now(), client);
    transport->send_packets(now(), client);
  };
  while (!client.is_connected()) {
    pump();
    std::this_thread::sleep_for(1ms);
  }

  // A chat carries its send time and phase; one that crosses a phase change counts for neither.
  auto start = std::chrono::steady_clock::now();
  auto next_chat = start;
  std::vector<double> quiet_phase, this_phase;
  for (int phase = 0; phase < kPhases; ++phase) {
    attacking = phase % 2 == 1;
    this_phase.clear();
    while (std::chrono::steady_clock::now() - start < kPhase * (phase + 1)) {
      if (std::chrono::steady_clock::now() >= next_chat) {
        std::vector<std::uint8_t> chat = small_message();
        chat[sizeof(std::int64_t)] = static_cast<std::uint8_t>(phase);
        client.send_message(0, std::move(chat));
        next_chat += kChatInterval;
      }
      pump();
      while (auto message = client.receive_message(0)) {
        if ((*message)[sizeof(std::int64_t)] != phase) continue;
        double round_trip = latency_ms(message->data());
        (attacking ? result.attacked : result.quiet).round_trips_ms.push_back(round_trip);
        this_phase.push_back(round_trip);
      }
      std::this_thread::sleep_for(100us);
    }
    // Read at the end of each phase only: reading it costs the chatting thread time.
    result.peak_resident_bytes = std::max(result.peak_resident_bytes, test::resident_bytes());
    if (!attacking)
      std::swap(quiet_phase, this_phase);
    else if (double quiet = p99(quiet_phase); quiet > 0)
      result.paired_ratios.push_back(p99(this_phase) / quiet);
  }
  stop = true;
  attack_thread.join();
  server_thread.join();
  if (!client.is_connected()) std::fprintf(stderr, "the honest client was disconnected\n");
  return result;
}

}  // namespace bench::net
