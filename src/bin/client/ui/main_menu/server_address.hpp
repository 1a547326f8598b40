#pragma once
// Turning a typed server address into one socket address: a literal IPv4 "a.b.c.d:port" or
// IPv6 "[addr]:port" is used as it is; anything else is looked up as "host:port", preferring
// the first IPv6 result.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/address.hpp"

namespace client::ui::main_menu {

// Resource: the name lookup the connect panel and the connection request use. Its default asks
// the system resolver; tests put a table in its place.
struct ServerAddressResolver {
  // Every address of `host` with `port`, in the resolver's order; empty when the lookup fails.
  using Lookup =
      std::function<std::vector<engine::net::Address>(const std::string& host, std::uint16_t port)>;
  Lookup lookup = system_lookup;

  static std::vector<engine::net::Address> system_lookup(const std::string& host,
                                                         std::uint16_t port);
};

// The socket address `text` names, exactly as typed (no trimming), or nothing when it neither
// parses nor resolves. A lookup needs the text to end in ":" and a port from 0 to 65535.
std::optional<engine::net::Address> resolve_server_address(std::string_view text,
                                                           const ServerAddressResolver& resolver);

}  // namespace client::ui::main_menu
