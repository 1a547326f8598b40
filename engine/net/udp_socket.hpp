#pragma once
// A non-blocking UDP socket (IPv4 or IPv6, by the family of the address it binds).

#include <memory>

#include "engine/net/datagram_socket.hpp"

namespace engine::net {

class UdpSocket final : public DatagramSocket {
 public:
  // An IPv6 socket takes IPv6 only, unless `dual_stack`: then it also sends to and receives
  // from IPv4 peers, as IPv4-mapped addresses (see Address::v4_mapped).
  static std::expected<std::unique_ptr<UdpSocket>, std::error_code> bind(const Address& address,
                                                                         bool dual_stack = false);
  ~UdpSocket() override;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  std::expected<void, std::error_code> send_to(const Address& to,
                                               std::span<const std::uint8_t> data) override;
  std::expected<std::optional<ReceivedDatagram>, std::error_code> receive_from(
      std::span<std::uint8_t> buffer) override;
  Address local_address() const override { return local_; }

 private:
  UdpSocket(int fd, Address local) : fd_(fd), local_(local) {}
  int fd_;
  Address local_;
};

}  // namespace engine::net
