#pragma once
// What the connection layer needs of a socket; the UDP socket implements it, and a wrapper can
// stand between them (a lossy link in tests and benchmarks).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <system_error>

#include "engine/net/address.hpp"

namespace engine::net {

struct ReceivedDatagram {
  Address from;
  std::size_t size = 0;  // bytes written to the caller's buffer
};

class DatagramSocket {
 public:
  virtual ~DatagramSocket() = default;
  virtual std::expected<void, std::error_code> send_to(const Address& to,
                                                       std::span<const std::uint8_t> data) = 0;
  // Never blocks: nullopt when nothing is waiting. A datagram longer than `buffer` is cut.
  virtual std::expected<std::optional<ReceivedDatagram>, std::error_code> receive_from(
      std::span<std::uint8_t> buffer) = 0;
  virtual Address local_address() const = 0;
};

// How much one update takes from a socket. What is left waits in the kernel's queue for the
// next update, so a flood delays the updates after it instead of holding one forever.
struct ReceiveBudget {
  std::size_t datagrams = 0;
  std::size_t bytes = 0;
};
inline constexpr ReceiveBudget kUpdateReceiveBudget{4096, 4 * 1024 * 1024};

// Passes datagrams waiting on `socket` to `handle(from, bytes)`, reading into `buffer`, until
// none is left or `budget` is spent; returns the socket error that ended the loop, if one did.
template <class F>
std::optional<std::error_code> receive_waiting(DatagramSocket& socket,
                                               std::span<std::uint8_t> buffer, ReceiveBudget budget,
                                               F&& handle) {
  std::size_t bytes = 0;
  for (std::size_t datagrams = 0; datagrams < budget.datagrams && bytes < budget.bytes;
       ++datagrams) {
    auto received = socket.receive_from(buffer);
    if (!received) return received.error();
    if (!*received) return std::nullopt;
    bytes += (*received)->size;
    handle((*received)->from, std::span<const std::uint8_t>(buffer.first((*received)->size)));
  }
  return std::nullopt;
}

}  // namespace engine::net
