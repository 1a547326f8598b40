#pragma once
// The server browser's list: every listed server's address, details and ping, filled by small
// query datagrams over one non-blocking UDP socket. Host names are looked up off the frame
// thread; servers are asked again every 5 s while the main menu is shown.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/app/task_pool.hpp"
#include "engine/ecs/world.hpp"
#include "engine/net/address.hpp"
#include "engine/net/udp_socket.hpp"
#include "src/bin/client/net/host_lookup.hpp"
#include "src/protocol/query.hpp"

namespace client::net {

using QueryClock = std::chrono::steady_clock;

// A reply later than this after its query counts as no reply.
inline constexpr std::chrono::seconds kQueryTimeout{2};
// A host-name lookup that has not answered by then is given up.
inline constexpr std::chrono::seconds kLookupTimeout{5};
inline constexpr float kRefreshPeriodSeconds = 5.0f;

struct ServerEntry {
  std::string address;  // as listed: host or literal, ":" and port
  std::optional<engine::net::Address> game_addr;
  std::optional<engine::net::Address> query_addr;     // set with `game_addr`, equal to it
  std::optional<quarvel::protocol::ServerInfo> info;  // from the last valid reply
  // "No addresses found", "DNS error: ...", "Failed to send: ...", "Timeout"; none while well.
  std::optional<std::string> status;
  std::optional<std::uint32_t> ping_ms;
  std::optional<QueryClock::time_point> query_sent;
  // A query (or the lookup that precedes it) is out and neither answered, timed out nor failed.
  bool awaiting_reply = false;
  std::shared_ptr<BackgroundLookup> lookup;  // in flight
};

struct ServerListState {
  std::vector<ServerEntry> servers;
  std::optional<std::size_t> selected_server;  // the row clicked last
  // Queries out, by the (IPv4 unmapped) address they went to; rows that name one server twice
  // ("localhost:5000" and "127.0.0.1:5000") wait on the same reply.
  std::unordered_multimap<engine::net::Address, std::size_t, engine::net::AddressHash>
      pending_queries;
  std::unique_ptr<engine::net::UdpSocket> query_socket;
  float refresh_timer = kRefreshPeriodSeconds;
  // The resolver and the clock; tests put their own in place.
  HostLookup lookup;
  std::function<QueryClock::time_point()> now = QueryClock::now;
};

// The built-in list (two public servers and "localhost:5000") with a bound query socket.
ServerListState new_server_list_state();
// A list of `addresses` with a bound query socket and `lookup` as the resolver.
ServerListState server_list_state(const std::vector<std::string>& addresses, HostLookup lookup);

// Fills the entry's addresses from a literal at once; starts a lookup for a host name on `io`
// (unless one is in flight), whose result `update_server_list` takes.
void resolve_server_address(ServerEntry& entry, const ServerListState& state, engine::TaskPool& io);
// One query to every server; a server whose name is still being looked up is asked as soon as
// the lookup answers.
void send_server_queries(ServerListState& state, engine::TaskPool& io);

// On entering the main menu: looks every server up again, then asks them all.
void init_server_list(engine::World& world);
// Every frame in the main menu: finished lookups, replies, time-outs, the periodic sweep.
void update_server_list(engine::World& world);

}  // namespace client::net
