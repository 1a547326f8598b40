/*
 * Opens a bound datagram socket and moves single datagrams through it without blocking. bind()
 * does all the set-up and hands a finished descriptor to the object, whose destructor closes it.
 * Sending and receiving sort errno into conditions the caller need not see and errors it gets back
 * as a std::error_code.
 */
#include "engine/net/udp_socket.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace engine::net {
namespace {

// Large buffers keep a burst of one update's packets from overflowing the kernel queue.
constexpr int kSocketBufferBytes = 4 * 1024 * 1024;

// Reads errno, so it must run before any other call that may change it.
std::error_code last_error() {
  return {errno, std::system_category()};
}

}  // namespace

std::expected<std::unique_ptr<UdpSocket>, std::error_code> UdpSocket::bind(const Address& address,
                                                                           bool dual_stack) {
  int domain = address.family() == Family::V6 ? AF_INET6 : AF_INET;
  int fd = ::socket(domain, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(last_error());
  if (domain == AF_INET6) {
    // Set either way, because the system's default for this option can differ; it has to be
    // settled before the bind.
    int only_v6 = dual_stack ? 0 : 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only_v6, sizeof only_v6);
  }
  int size = kSocketBufferBytes;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  if (::bind(fd, address.sockaddr_ptr(), address.sockaddr_length()) != 0) {
    // Saved first, since close() may overwrite errno.
    std::error_code error = last_error();
    ::close(fd);
    return std::unexpected(error);
  }
  // Asks the kernel for the bound address: after a bind to port 0 it holds the port the kernel
  // picked.
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  Address local =
      Address::from_sockaddr(reinterpret_cast<sockaddr*>(&bound), length).value_or(address);
  return std::unique_ptr<UdpSocket>(new UdpSocket(fd, local));
}

UdpSocket::~UdpSocket() {
  ::close(fd_);
}

std::expected<void, std::error_code> UdpSocket::send_to(const Address& to,
                                                        std::span<const std::uint8_t> data) {
  ssize_t sent =
      ::sendto(fd_, data.data(), data.size(), 0, to.sockaddr_ptr(), to.sockaddr_length());
  if (sent < 0) {
    // A full send queue loses the datagram like the network would; the channels resend.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) return {};
    return std::unexpected(last_error());
  }
  return {};
}

std::expected<std::optional<ReceivedDatagram>, std::error_code> UdpSocket::receive_from(
    std::span<std::uint8_t> buffer) {
  while (true) {
    sockaddr_storage from{};
    // recvfrom() overwrites this with the sender's address length, so each attempt starts again
    // from the full size.
    socklen_t length = sizeof from;
    ssize_t received = ::recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                  reinterpret_cast<sockaddr*>(&from), &length);
    if (received < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
      if (errno == EINTR) continue;
      // An ICMP error from an earlier send surfaces here; it concerns no waiting datagram.
      if (errno == ECONNREFUSED) continue;
      return std::unexpected(last_error());
    }
    auto address = Address::from_sockaddr(reinterpret_cast<sockaddr*>(&from), length);
    if (!address) continue;
    // Zero bytes received is a valid empty datagram, not an end of stream.
    return ReceivedDatagram{*address, static_cast<std::size_t>(received)};
  }
}

}  // namespace engine::net
