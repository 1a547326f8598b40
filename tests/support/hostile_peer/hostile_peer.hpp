#pragma once
// A peer that writes the connection layer's wire format by hand, so a test can send what no
// honest end would: it joins a server as a client, or answers a client as its server, and then
// sends payloads built from chosen units, sequence numbers and acknowledgements.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/net/ack_ranges.hpp"
#include "engine/net/message_unit.hpp"
#include "engine/net/packet.hpp"
#include "engine/net/udp_socket.hpp"

namespace test {

class HostilePeer {
 public:
  explicit HostilePeer(engine::net::Family family = engine::net::Family::V4);
  // Bound to `local`; any 127.x.y.z address is a loopback host of its own on Linux.
  explicit HostilePeer(const engine::net::Address& local);

  // Runs the client's side of the handshake with `server`, calling `step` between packets so
  // the other end runs; false when no acceptance came within `attempts` steps.
  bool join(const engine::net::Address& server, std::uint64_t protocol_id, std::uint64_t client_id,
            const std::function<void()>& step, int attempts = 200);
  // Runs the server's side: waits for a client's request, then hands out `token`.
  bool accept(std::uint64_t token, const std::function<void()>& step, int attempts = 200);

  // Sends one payload with these units, acknowledging what `received` holds when
  // `acknowledge` is set; the sequence number then advances by `sequence_step`.
  void send_units(std::span<const engine::net::MessageUnit> units);
  void send_raw(std::span<const std::uint8_t> datagram);
  // Every datagram waiting from the other end; with `acknowledge`, payloads are recorded in
  // `received` so later sends acknowledge them.
  std::vector<std::vector<std::uint8_t>> receive();

  std::uint64_t sequence_step = 1;
  std::uint64_t next_sequence = 0;
  bool acknowledge = false;
  engine::net::ReceivedSequences received;
  // When set, every datagram also goes here: a third party spraying some other end with the
  // same traffic. The copies carry `bystander_token` where this peer's token stood, as a party
  // that watched the bystander's traffic could write it.
  std::optional<engine::net::Address> bystander;
  std::uint64_t bystander_token = 0;

  const engine::net::Address& local_address() const { return local_; }
  std::uint64_t token() const { return token_; }
  std::uint64_t datagrams_sent_to_bystander() const { return sent_to_bystander_; }
  // The reason of the first disconnect notice `receive` saw from the other end.
  std::optional<std::uint8_t> notice_reason() const { return notice_reason_; }

 private:
  std::unique_ptr<engine::net::UdpSocket> socket_;
  engine::net::Address local_;
  engine::net::Address peer_;
  std::vector<std::uint8_t> copy_for_bystander(std::span<const std::uint8_t> datagram) const;

  std::uint64_t token_ = 0;
  std::uint64_t sent_to_bystander_ = 0;
  std::optional<std::uint8_t> notice_reason_;
};

// Sends datagrams to a loopback address from many sources: many ports of one host (sockets
// bound to 127.0.0.1), or many hosts of the loopback network (forged addresses through a raw
// socket where the process may open one, as root; else sockets bound to as many addresses).
class ManySources {
 public:
  enum class Spread { Ports, Hosts };
  explicit ManySources(Spread spread, std::size_t pool_size = 256);
  ~ManySources();
  ManySources(const ManySources&) = delete;
  ManySources& operator=(const ManySources&) = delete;

  bool forged() const { return raw_fd_ >= 0; }
  // Distinct sources; `send` takes any source number and wraps it.
  std::size_t count() const;
  void send(std::size_t source, const engine::net::Address& to,
            std::span<const std::uint8_t> datagram);

 private:
  int raw_fd_ = -1;
  std::vector<std::unique_ptr<engine::net::UdpSocket>> pool_;
};

// The process's resident memory, in bytes.
std::size_t resident_bytes();
// The CPU time the calling thread has used, kernel time included. Unlike the wall clock it
// does not grow while the thread waits for a core, so it bounds work even on a busy machine.
std::chrono::nanoseconds thread_cpu_time();

}  // namespace test
