#pragma once
// A socket wrapper that simulates a bad link on the receiving side: it drops, duplicates and
// reorders datagrams with the given probabilities, reproducibly for a seed. It also records the
// largest datagram sent through it, so tests can check sizes on the wire.

#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "engine/net/datagram_socket.hpp"

namespace engine::net {

struct LinkConditions {
  double drop = 0.0;       // probability that a datagram is lost
  double duplicate = 0.0;  // probability that a datagram arrives twice
  double reorder = 0.0;    // probability that a datagram arrives after later ones
  std::uint64_t seed = 1;
};

class LossySocket final : public DatagramSocket {
 public:
  LossySocket(std::unique_ptr<DatagramSocket> inner, LinkConditions conditions);

  std::expected<void, std::error_code> send_to(const Address& to,
                                               std::span<const std::uint8_t> data) override;
  std::expected<std::optional<ReceivedDatagram>, std::error_code> receive_from(
      std::span<std::uint8_t> buffer) override;
  Address local_address() const override { return inner_->local_address(); }
  std::size_t largest_sent() const { return largest_sent_; }

 private:
  struct Datagram {
    Address from;
    std::vector<std::uint8_t> bytes;
  };
  std::expected<void, std::error_code> refill();
  bool chance(double probability);

  std::unique_ptr<DatagramSocket> inner_;
  LinkConditions conditions_;
  std::mt19937_64 random_;
  std::deque<Datagram> ready_;
  std::vector<Datagram> held_back_;  // released behind the next batch
  std::vector<std::uint8_t> scratch_;
  std::size_t largest_sent_ = 0;
};

}  // namespace engine::net
