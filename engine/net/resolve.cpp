#include "engine/net/resolve.hpp"

#include <netdb.h>

#include <charconv>

namespace engine::net {

std::optional<std::pair<std::string, std::uint16_t>> split_host_port(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view port_text = text.substr(colon + 1);
  std::uint16_t port = 0;
  auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (port_text.empty() || error != std::errc{} || end != port_text.data() + port_text.size())
    return std::nullopt;
  return std::pair{std::string(text.substr(0, colon)), port};
}

std::expected<std::vector<Address>, std::string> resolve_host(const std::string& host,
                                                              std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* results = nullptr;
  const std::string service = std::to_string(port);
  if (int error = getaddrinfo(host.c_str(), service.c_str(), &hints, &results); error != 0)
    return std::unexpected(std::string(gai_strerror(error)));
  std::vector<Address> found;
  for (const addrinfo* entry = results; entry; entry = entry->ai_next) {
    if (auto address = Address::from_sockaddr(entry->ai_addr, entry->ai_addrlen))
      found.push_back(*address);
  }
  freeaddrinfo(results);
  return found;
}

}  // namespace engine::net
