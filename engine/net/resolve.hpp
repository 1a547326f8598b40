#pragma once
// Host-name lookup through the system resolver. It blocks until the resolver answers or the
// caller stops waiting, so run it off any thread that must stay responsive.

#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/net/address.hpp"

namespace engine::net {

// "host:port" split at its last colon; nothing without a colon or a port from 0 to 65535.
std::optional<std::pair<std::string, std::uint16_t>> split_host_port(std::string_view text);

// Every address of `host` with `port`, in the resolver's order (possibly none), or the
// resolver's error text. Waits for the resolver until `stop` is requested, then returns
// "lookup stopped" at once: the resolver's own thread finishes any lookup it has begun alone,
// and what it finds is dropped.
std::expected<std::vector<Address>, std::string> resolve_host(const std::string& host,
                                                              std::uint16_t port,
                                                              std::stop_token stop = {});

}  // namespace engine::net
