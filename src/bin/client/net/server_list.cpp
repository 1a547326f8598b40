/*
 * Keeps the server rows current by passing each through up to three stages: address lookup, query,
 * reply. The per-frame update takes finished lookups, drains the socket, expires old queries and,
 * when the refresh timer fills, sends a new sweep. A query in flight is remembered in
 * `pending_queries` as an address and a row index, so rows must keep their positions while queries
 * are out. `status` and `awaiting_reply` carry each row's outcome, and a failed row is tried again
 * by a later sweep. Without a socket the rows still resolve when the menu is entered, but nothing
 * is sent or received.
 */
#include "src/bin/client/net/server_list.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "engine/app/task_pool.hpp"
#include "engine/app/time.hpp"
#include "engine/log/log.hpp"
#include "engine/net/resolve.hpp"
#include "src/bin/client/build_config.hpp"

namespace client::net {
namespace {

using engine::net::Address;

constexpr std::string_view kLog = "client::net::server_list";
constexpr std::size_t kReceiveBuffer = 4096;

// A dual-stack socket reaches IPv4 servers too; a machine without IPv6 gets an IPv4 socket.
std::unique_ptr<engine::net::UdpSocket> open_query_socket() {
  auto socket = engine::net::UdpSocket::bind(Address::any(engine::net::Family::V6), true);
  if (!socket) {
    engine::log::warn(kLog, "Failed to create query socket: {}", socket.error().message());
    socket = engine::net::UdpSocket::bind(Address::any(engine::net::Family::V4));
    // A null socket is a valid state: sending and receiving both test for it, so the list still
    // shows its rows.
    if (!socket) return nullptr;
  }
  engine::log::info(kLog, "Created query socket on {}", (*socket)->local_address().to_string());
  return std::move(*socket);
}

ServerEntry entry_for(std::string address) {
  ServerEntry entry;
  entry.address = std::move(address);
  return entry;
}

// Only the first address found is used. On failure the addresses of an earlier lookup stay in the
// entry, so callers must look at `status` as well as `query_addr` to tell whether this lookup
// worked.
void apply_lookup(ServerEntry& entry, const LookupResult& result) {
  if (!result) {
    entry.status = "DNS error: " + result.error();
  } else if (result->empty()) {
    entry.status = "No addresses found";
  } else {
    entry.game_addr = result->front();
    entry.query_addr = result->front();
    entry.status.reset();
  }
}

// The caller makes sure that the socket exists and the row has a `query_addr`; both are
// dereferenced here unchecked.
void send_query(ServerListState& state, std::size_t index) {
  ServerEntry& entry = state.servers[index];
  const Address target = *entry.query_addr;
  const std::vector<std::uint8_t> request = quarvel::protocol::build_query_request();
  engine::log::info(kLog, "Sending query to {} ({} bytes)", target.to_string(), request.size());
  const bool dual_stack = state.query_socket->local_address().family() == engine::net::Family::V6;
  auto sent = state.query_socket->send_to(dual_stack ? target.v4_mapped() : target, request);
  if (!sent) {
    engine::log::warn(kLog, "Failed to send query to {}: {}", target.to_string(),
                      sent.error().message());
    entry.status = "Failed to send: " + sent.error().message();
    entry.awaiting_reply = false;
    return;
  }
  engine::log::info(kLog, "Sent {} bytes to {}", request.size(), target.to_string());
  // The ping and the time-out both count from here, so a repeated query restarts both.
  entry.query_sent = state.now();
  entry.awaiting_reply = true;
  entry.status.reset();
  auto [first, last] = state.pending_queries.equal_range(target.unmapped());
  // A row already waiting on this address is not added twice. The key is unmapped, as in
  // `receive_replies`, so a reply is matched whichever form the socket reports.
  if (std::none_of(first, last, [&](const auto& pending) { return pending.second == index; }))
    state.pending_queries.emplace(target.unmapped(), index);
}

// Lookups that answered (their server is asked at once) or took too long; whether any did.
bool collect_lookups(ServerListState& state) {
  const QueryClock::time_point now = state.now();
  bool changed = false;
  for (std::size_t i = 0; i < state.servers.size(); ++i) {
    ServerEntry& entry = state.servers[i];
    if (!entry.lookup) continue;
    // The lookup is dropped before its result is applied, so the row counts as resolved and a
    // later sweep can start another lookup if this one failed.
    if (std::optional<LookupResult> result = entry.lookup->poll()) {
      changed = true;
      entry.lookup.reset();
      apply_lookup(entry, *result);
      // The status test matters because a failed lookup can leave an older address behind; the row
      // then shows the error instead of being asked at once.
      if (entry.query_addr && !entry.status && state.query_socket)
        send_query(state, i);
      else
        entry.awaiting_reply = false;
    } else if (now - entry.lookup->started() > kLookupTimeout) {
      changed = true;
      // Giving up the lookup lets the next sweep start a fresh one if the row still has no
      // address. A row that kept an older address is asked there instead.
      entry.lookup.reset();
      entry.status = "DNS error: the lookup timed out";
      entry.awaiting_reply = false;
    }
  }
  return changed;
}

// Whether any server answered.
bool receive_replies(ServerListState& state) {
  if (!state.query_socket) return false;
  bool changed = false;
  std::array<std::uint8_t, kReceiveBuffer> buffer;
  // Reads what is waiting within the per-update budget, so a flood of datagrams cannot hold up the
  // frame.
  engine::net::receive_waiting(
      *state.query_socket, buffer, engine::net::kUpdateReceiveBudget,
      [&](const Address& from, std::span<const std::uint8_t> bytes) {
        // A dual-stack socket reports IPv4 servers by their mapped address.
        auto [first, last] = state.pending_queries.equal_range(from.unmapped());
        // A datagram from an address with no query out is dropped before it is parsed. This also
        // discards a second reply and one that comes after the time-out.
        if (first == last) return;
        const quarvel::protocol::QueryPacket packet = quarvel::protocol::parse_query_packet(bytes);
        const auto* reply = std::get_if<quarvel::protocol::QueryPacket::Response>(&packet.value);
        // Anything but a reply leaves the query waiting, so it still times out.
        if (!reply) return;
        for (auto pending = first; pending != last; ++pending) {
          if (pending->second >= state.servers.size()) continue;
          changed = true;
          ServerEntry& entry = state.servers[pending->second];
          // The time is taken when the datagram is read, so the ping includes the wait for this
          // update.
          if (entry.query_sent) {
            entry.ping_ms =
                static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               state.now() - *entry.query_sent)
                                               .count());
          }
          entry.info = reply->info;
          entry.awaiting_reply = false;
          entry.status.reset();
        }
        // Erased only after the loop, which walks this same range. One reply settles every row
        // waiting on the address.
        state.pending_queries.erase(first, last);
      });
  return changed;
}

// Whether any query timed out.
bool time_out_queries(ServerListState& state) {
  const QueryClock::time_point now = state.now();
  // A query exactly 2 s old still waits; only an older one is removed. The row's last `info` and
  // `ping_ms` stay in place beside the "Timeout" status.
  return std::erase_if(state.pending_queries, [&](const auto& pending) {
           if (pending.second >= state.servers.size()) return false;
           ServerEntry& entry = state.servers[pending.second];
           if (!entry.query_sent || now - *entry.query_sent <= kQueryTimeout) return false;
           entry.awaiting_reply = false;
           entry.status = "Timeout";
           return true;
         }) > 0;
}

}  // namespace

ServerListState server_list_state(const std::vector<std::string>& addresses, HostLookup lookup) {
  ServerListState state;
  for (const std::string& address : addresses) state.servers.push_back(entry_for(address));
  state.query_socket = open_query_socket();
  state.lookup = std::move(lookup);
  return state;
}

ServerListState new_server_list_state() {
  return server_list_state({std::string(build_config::kPublicServer1) + ":5000",
                            std::string(build_config::kPublicServer2) + ":5000", "localhost:5000"},
                           engine::net::resolve_host);
}

// A literal replaces the addresses at once, while a host name leaves the old ones in place until
// its lookup answers.
void resolve_server_address(ServerEntry& entry, const ServerListState& state,
                            engine::TaskPool& io) {
  if (auto literal = Address::parse(entry.address)) {
    entry.game_addr = literal;
    entry.query_addr = literal;
    entry.status.reset();
    return;
  }
  if (entry.lookup) return;
  auto host_port = engine::net::split_host_port(entry.address);
  if (!host_port || !state.lookup) {
    entry.status = "DNS error: invalid address";
    return;
  }
  // The start time comes from the state's own clock, the one `collect_lookups` compares it with,
  // so a replaced clock governs the lookup time-out too.
  entry.lookup = std::make_shared<BackgroundLookup>(io, state.lookup, std::move(host_port->first),
                                                    host_port->second, state.now());
}

void send_server_queries(ServerListState& state, engine::TaskPool& io) {
  for (std::size_t i = 0; i < state.servers.size(); ++i) {
    ServerEntry& entry = state.servers[i];
    if (!state.query_socket) {
      engine::log::warn(kLog, "No query socket available");
      continue;
    }
    // Only a row without an address is looked up here, so a sweep retries failed names but does
    // not resolve known ones again. A literal fills `query_addr` at once and goes on to be asked
    // below.
    if (!entry.query_addr && !entry.lookup) resolve_server_address(entry, state, io);
    if (entry.lookup) {
      entry.awaiting_reply = true;  // asked once the lookup answers
      entry.status.reset();
      continue;
    }
    if (!entry.query_addr) {
      engine::log::warn(kLog, "No query address for server {}", entry.address);
      continue;
    }
    send_query(state, i);
  }
}

void init_server_list(engine::World& world) {
  auto state = world.get_resource_mut<ServerListState>();
  if (!state) return;
  engine::TaskPool& io = *world.resource<engine::TaskPools>().io;
  // Names are looked up even when an address is known, so a server that moved is found. This comes
  // before the sweep, which then holds back the rows whose lookup has just started.
  for (ServerEntry& entry : state->servers) resolve_server_address(entry, *state, io);
  send_server_queries(*state, io);
}

void update_server_list(engine::World& world) {
  auto state = world.get_resource_mut<ServerListState>();
  if (!state) return;
  // Marked changed only when something happened, so the rows are rebuilt only then.
  ServerListState& list = state.bypass_change_detection();
  // Each call stands to the left of `||`, so it runs even when something has already changed.
  // Replies are read before time-outs are checked, so one already waiting in the socket counts
  // even after a long frame.
  bool changed = collect_lookups(list);
  changed = receive_replies(list) || changed;
  changed = time_out_queries(list) || changed;
  list.refresh_timer += world.resource<engine::Time>().delta_seconds();
  // The timer starts full, so the first update sweeps without waiting 5 s.
  if (list.refresh_timer >= kRefreshPeriodSeconds) {
    list.refresh_timer = 0.0f;
    send_server_queries(list, *world.resource<engine::TaskPools>().io);
    changed = true;
  }
  if (changed) state.set_changed();
}

}  // namespace client::net
