/*
 * Resolves a typed address in two stages, first as a literal and then through the lookup function
 * held by the resolver. The lookup is called directly, so the caller waits until it returns.
 */
#include "src/bin/client/ui/main_menu/server_address.hpp"

#include <algorithm>

#include "engine/net/resolve.hpp"

namespace client::ui::main_menu {

std::vector<engine::net::Address> ServerAddressResolver::system_lookup(const std::string& host,
                                                                       std::uint16_t port) {
  // A failed lookup becomes an empty list, which callers cannot tell from a host without
  // addresses.
  return engine::net::resolve_host(host, port).value_or(std::vector<engine::net::Address>{});
}

std::optional<engine::net::Address> resolve_server_address(std::string_view text,
                                                           const ServerAddressResolver& resolver) {
  if (auto literal = engine::net::Address::parse(text)) return literal;
  auto host_port = engine::net::split_host_port(text);
  if (!host_port) return std::nullopt;
  std::vector<engine::net::Address> found = resolver.lookup(host_port->first, host_port->second);
  // With results of IPv4, IPv6, IPv6 the second one is returned; with IPv4 alone, the first.
  auto ipv6 = std::find_if(found.begin(), found.end(), [](const engine::net::Address& address) {
    return address.family() == engine::net::Family::V6;
  });
  if (ipv6 != found.end()) return *ipv6;
  if (!found.empty()) return found.front();
  return std::nullopt;
}

}  // namespace client::ui::main_menu
