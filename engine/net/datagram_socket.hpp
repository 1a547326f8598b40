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

// Passes every datagram waiting on `socket` to `handle(from, bytes)`, reading into `buffer`;
// returns the socket error that ended the loop, if one did.
template <class F>
std::optional<std::error_code> receive_all(DatagramSocket& socket, std::span<std::uint8_t> buffer,
                                           F&& handle) {
  while (true) {
    auto received = socket.receive_from(buffer);
    if (!received) return received.error();
    if (!*received) return std::nullopt;
    handle((*received)->from, std::span<const std::uint8_t>(buffer.first((*received)->size)));
  }
}

}  // namespace engine::net
