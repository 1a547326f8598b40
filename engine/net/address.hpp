#pragma once
// A UDP endpoint: an IPv4 or IPv6 address with a port.

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine::net {

enum class Family { V4, V6 };

class Address {
 public:
  Address();                          // 0.0.0.0:0
  static Address any(Family family);  // "0.0.0.0:0" or "[::]:0"
  static Address loopback(Family family, std::uint16_t port);
  // Accepts "1.2.3.4:5" and "[::1]:5"; no name lookup.
  static std::optional<Address> parse(std::string_view text);
  static std::optional<Address> from_sockaddr(const sockaddr* address, socklen_t length);

  // An IPv4 address as the IPv4-mapped IPv6 address a dual-stack socket sends to and receives
  // from ("[::ffff:1.2.3.4]:5"); an IPv6 address as it is.
  Address v4_mapped() const;
  // The IPv4 address behind an IPv4-mapped IPv6 address; any other address as it is.
  Address unmapped() const;

  Family family() const;
  std::uint16_t port() const;
  std::string to_string() const;  // the form `parse` reads
  const sockaddr* sockaddr_ptr() const { return reinterpret_cast<const sockaddr*>(&storage_); }
  socklen_t sockaddr_length() const;

  // The bytes that tell addresses apart (family, port, IP, IPv6 scope), for hashes and MACs.
  using Key = std::array<std::uint8_t, 23>;
  Key key() const;
  // The bytes that name the sending host, for limits per host: an IPv4 address (plain or mapped
  // into IPv6), or an IPv6 address's /64 prefix, since one host or site is given a whole /64
  // and may send from any address in it.
  using HostKey = std::array<std::uint8_t, 9>;
  HostKey host_key() const;

  friend bool operator==(const Address& a, const Address& b) { return a.key() == b.key(); }
  friend bool operator<(const Address& a, const Address& b) { return a.key() < b.key(); }

 private:
  sockaddr_storage storage_{};
};

struct AddressHash {
  std::size_t operator()(const Address& address) const;
};

}  // namespace engine::net
