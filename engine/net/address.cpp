/*
 * Wraps a socket address of either IP family in one storage block, whose family field decides how
 * the rest is read. Addresses come from text, from the socket API or from the any and loopback
 * makers, and go out as text, as a sockaddr length or as byte keys for lookups. Ports and
 * addresses stay in network byte order inside the storage; only port() and what builds on it use
 * host order. Conversions between IPv4 and its IPv6-mapped form return a new value.
 */
#include "engine/net/address.hpp"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace engine::net {
namespace {

// The whole text must be a decimal number: "80a" fails because parsing stops at the "a", and signs
// or spaces are refused. Reading into `unsigned` lets 65536 be seen and rejected instead of
// wrapping to 0.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > 65535)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

Address::Address() {
  storage_.ss_family = AF_INET;
}

Address Address::any(Family family) {
  Address address;
  if (family == Family::V6) address.storage_.ss_family = AF_INET6;
  return address;
}

Address Address::loopback(Family family, std::uint16_t port) {
  Address address = any(family);
  if (family == Family::V4) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage_);
    v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    v4->sin_port = htons(port);
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage_);
    v6->sin6_addr = in6addr_loopback;
    v6->sin6_port = htons(port);
  }
  return address;
}

// Takes "[host]:port" for IPv6 and "host:port" for IPv4. Hosts must be numeric, since inet_pton
// looks up no names.
std::optional<Address> Address::parse(std::string_view text) {
  Address address;
  if (text.starts_with('[')) {
    std::size_t close = text.find(']');
    // The length is tested before the character after "]" is read, so text ending in "]" is
    // refused without reading past its end.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
      return std::nullopt;
    // inet_pton needs a terminated string, which a string_view does not promise.
    std::string host(text.substr(1, close - 1));
    auto port = parse_port(text.substr(close + 2));
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage_);
    if (!port || inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) != 1) return std::nullopt;
    // The address began as IPv4; without this switch the other methods would read the IPv4 fields.
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(*port);
    return address;
  }
  // IPv6 text without brackets also gets here, but the part before its last colon still holds
  // colons, so inet_pton refuses it as IPv4.
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string host(text.substr(0, colon));
  auto port = parse_port(text.substr(colon + 1));
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage_);
  if (!port || inet_pton(AF_INET, host.c_str(), &v4->sin_addr) != 1) return std::nullopt;
  v4->sin_family = AF_INET;
  v4->sin_port = htons(*port);
  return address;
}

// `length` must cover the family's whole structure, so the copy cannot read past what the caller
// has. Other families give nullopt.
std::optional<Address> Address::from_sockaddr(const sockaddr* source, socklen_t length) {
  Address address;
  if (source->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    std::memcpy(&address.storage_, source, sizeof(sockaddr_in));
    return address;
  }
  if (source->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    std::memcpy(&address.storage_, source, sizeof(sockaddr_in6));
    return address;
  }
  return std::nullopt;
}

Address Address::v4_mapped() const {
  if (family() == Family::V6) return *this;
  const auto* v4 = reinterpret_cast<const sockaddr_in*>(&storage_);
  Address mapped = any(Family::V6);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&mapped.storage_);
  // Copied without conversion, as both fields are in network order.
  v6->sin6_port = v4->sin_port;
  // The mapped form is ten zero bytes, two 0xff bytes, then the four IPv4 bytes at 12 to 15.
  v6->sin6_addr.s6_addr[10] = 0xff;
  v6->sin6_addr.s6_addr[11] = 0xff;
  std::memcpy(&v6->sin6_addr.s6_addr[12], &v4->sin_addr, 4);
  return mapped;
}

// Undoes v4_mapped(); an IPv6 address that is not mapped comes back unchanged.
Address Address::unmapped() const {
  if (family() == Family::V4) return *this;
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&storage_);
  if (!IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) return *this;
  Address plain;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&plain.storage_);
  v4->sin_family = AF_INET;
  v4->sin_port = v6->sin6_port;
  std::memcpy(&v4->sin_addr, &v6->sin6_addr.s6_addr[12], 4);
  return plain;
}

// Anything but AF_INET6 counts as IPv4.
Family Address::family() const {
  return storage_.ss_family == AF_INET6 ? Family::V6 : Family::V4;
}

std::uint16_t Address::port() const {
  if (family() == Family::V6)
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_port);
  return ntohs(reinterpret_cast<const sockaddr_in*>(&storage_)->sin_port);
}

// The length of the structure in use, not of the larger storage around it.
socklen_t Address::sockaddr_length() const {
  return family() == Family::V6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

std::string Address::to_string() const {
  char host[INET6_ADDRSTRLEN] = {};
  if (family() == Family::V6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_addr, host,
              sizeof host);
    // The brackets keep the port's colon apart from those of the address, in the form parse()
    // reads.
    return "[" + std::string(host) + "]:" + std::to_string(port());
  }
  inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage_)->sin_addr, host, sizeof host);
  return std::string(host) + ":" + std::to_string(port());
}

// Byte 0 is the family, 1 and 2 the port, 3 to 18 the IPv6 address and 19 to 22 its scope id. IPv4
// fills only 3 to 6 and leaves the rest zero. A mapped address and its plain IPv4 form get
// different keys here, unlike in host_key().
Address::Key Address::key() const {
  Key key{};
  key[0] = family() == Family::V6 ? 6 : 4;
  std::uint16_t port_number = port();
  std::memcpy(&key[1], &port_number, sizeof port_number);
  if (family() == Family::V6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&storage_);
    std::memcpy(&key[3], &v6->sin6_addr, sizeof v6->sin6_addr);
    std::memcpy(&key[19], &v6->sin6_scope_id, sizeof v6->sin6_scope_id);
  } else {
    std::memcpy(&key[3], &reinterpret_cast<const sockaddr_in*>(&storage_)->sin_addr, 4);
  }
  return key;
}

Address::HostKey Address::host_key() const {
  HostKey key{};
  // Unmapped first, so an IPv4 host gets the same key whichever form its address arrived in.
  Address plain = unmapped();
  if (plain.family() == Family::V6) {
    key[0] = 6;
    // Only the first 8 of 16 bytes count, so all IPv6 addresses that share their upper 64 bits
    // share one key. The port is left out for both families.
    std::memcpy(&key[1], &reinterpret_cast<const sockaddr_in6*>(&plain.storage_)->sin6_addr, 8);
  } else {
    key[0] = 4;
    std::memcpy(&key[1], &reinterpret_cast<const sockaddr_in*>(&plain.storage_)->sin_addr, 4);
  }
  return key;
}

std::size_t AddressHash::operator()(const Address& address) const {
  // FNV-1a over the key.
  std::uint64_t hash = 1469598103934665603ull;
  // Works on key(), so addresses with equal keys hash alike, and the port and scope id take part.
  for (std::uint8_t byte : address.key()) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace engine::net
