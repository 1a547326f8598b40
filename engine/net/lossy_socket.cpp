/*
 * Passes sends straight through and damages only what is received. receive_from serves the ready_
 * queue and calls refill when that runs dry; refill drains the inner socket and draws the fate of
 * each datagram from the seeded generator.
 */
#include "engine/net/lossy_socket.hpp"

#include <algorithm>
#include <cstring>

namespace engine::net {
namespace {

// Datagrams taken from the real socket at a time; a bound, so a flood cannot hold a refill.
constexpr std::size_t kBatchSize = 1024;

}  // namespace

LossySocket::LossySocket(std::unique_ptr<DatagramSocket> inner, LinkConditions conditions)
    : inner_(std::move(inner)),
      conditions_(conditions),
      random_(conditions.seed),
      scratch_(65536) {}

// Draws from [0, 1), so probability 0 never happens and 1 always does. Each call advances random_,
// so adding or reordering calls changes the outcome for a given seed.
bool LossySocket::chance(double probability) {
  return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < probability;
}

std::expected<void, std::error_code> LossySocket::send_to(const Address& to,
                                                          std::span<const std::uint8_t> data) {
  largest_sent_ = std::max(largest_sent_, data.size());
  return inner_->send_to(to, data);
}

std::expected<void, std::error_code> LossySocket::refill() {
  std::vector<Datagram> batch;
  for (std::size_t taken = 0; taken < kBatchSize; ++taken) {
    auto received = inner_->receive_from(scratch_);
    if (!received) return std::unexpected(received.error());
    if (!*received) break;
    const ReceivedDatagram& datagram = **received;
    if (chance(conditions_.drop)) continue;
    // Copied because the next receive overwrites scratch_.
    Datagram copy{datagram.from, {scratch_.begin(), scratch_.begin() + datagram.size}};
    if (chance(conditions_.duplicate)) batch.push_back(copy);
    batch.push_back(std::move(copy));
  }
  // Earlier held datagrams are set aside before new ones are held, so none waits longer than one
  // refill. With A held and a batch of B and C where C is held, ready_ gets B, then A.
  std::vector<Datagram> late = std::move(held_back_);
  held_back_.clear();
  for (Datagram& datagram : batch) {
    if (chance(conditions_.reorder))
      held_back_.push_back(std::move(datagram));
    else
      ready_.push_back(std::move(datagram));
  }
  for (Datagram& datagram : late) ready_.push_back(std::move(datagram));
  return {};
}

std::expected<std::optional<ReceivedDatagram>, std::error_code> LossySocket::receive_from(
    std::span<std::uint8_t> buffer) {
  if (ready_.empty()) {
    if (auto refilled = refill(); !refilled) return std::unexpected(refilled.error());
    if (ready_.empty()) return std::nullopt;
  }
  Datagram datagram = std::move(ready_.front());
  ready_.pop_front();
  std::size_t size = std::min(buffer.size(), datagram.bytes.size());
  // An empty datagram may have no storage at all: memcpy from null is undefined even for 0 bytes.
  if (size > 0) std::memcpy(buffer.data(), datagram.bytes.data(), size);
  return ReceivedDatagram{datagram.from, size};
}

}  // namespace engine::net
