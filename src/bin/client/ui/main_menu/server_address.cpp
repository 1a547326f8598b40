#include "src/bin/client/ui/main_menu/server_address.hpp"

#include <netdb.h>

#include <algorithm>
#include <charconv>

namespace client::ui::main_menu {

std::vector<engine::net::Address> ServerAddressResolver::system_lookup(const std::string& host,
                                                                       std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* results = nullptr;
  std::string service = std::to_string(port);
  std::vector<engine::net::Address> found;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &results) != 0) return found;
  for (const addrinfo* entry = results; entry; entry = entry->ai_next) {
    if (auto address = engine::net::Address::from_sockaddr(entry->ai_addr, entry->ai_addrlen))
      found.push_back(*address);
  }
  freeaddrinfo(results);
  return found;
}

std::optional<engine::net::Address> resolve_server_address(std::string_view text,
                                                           const ServerAddressResolver& resolver) {
  if (auto literal = engine::net::Address::parse(text)) return literal;
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view port_text = text.substr(colon + 1);
  std::uint16_t port = 0;
  auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (port_text.empty() || error != std::errc{} || end != port_text.data() + port_text.size())
    return std::nullopt;
  std::vector<engine::net::Address> found =
      resolver.lookup(std::string(text.substr(0, colon)), port);
  auto ipv6 = std::find_if(found.begin(), found.end(), [](const engine::net::Address& address) {
    return address.family() == engine::net::Family::V6;
  });
  if (ipv6 != found.end()) return *ipv6;
  if (!found.empty()) return found.front();
  return std::nullopt;
}

}  // namespace client::ui::main_menu
