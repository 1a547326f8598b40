#pragma once
// A server and a client of the connection layer on loopback in one process, stepped on a
// simulated clock (loopback delivers a datagram before sendto returns).

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "engine/net/client_transport.hpp"
#include "engine/net/lossy_socket.hpp"
#include "engine/net/server.hpp"
#include "engine/net/udp_socket.hpp"

namespace engine::net::test {

inline constexpr std::uint64_t kProtocolId = 0x1234'5678'9abc'def0;

// Channels 0 and 1 have limits of the size a game uses; channel 2 a small one tests can reach.
inline ConnectionConfig test_config() {
  return ConnectionConfig{
      1024 * 1024,
      {
          {0, ChannelKind::ReliableOrdered, std::chrono::milliseconds(100), 50 * 1024 * 1024},
          {1, ChannelKind::Unreliable, std::chrono::milliseconds(0), 10 * 1024 * 1024},
          {2, ChannelKind::ReliableOrdered, std::chrono::milliseconds(200), 64 * 1024},
      }};
}

// A socket bound to `local`, behind a lossy link when one is given (then `*lossy` points at
// it). Any 127.x.y.z address is a loopback address of its own on Linux: another host.
inline std::unique_ptr<DatagramSocket> bind_socket(const Address& local,
                                                   std::optional<LinkConditions> link = {},
                                                   LossySocket** lossy = nullptr) {
  auto socket = UdpSocket::bind(local);
  EXPECT_TRUE(socket.has_value()) << local.to_string();
  if (!socket) std::abort();
  if (!link) return std::move(*socket);
  auto wrapped = std::make_unique<LossySocket>(std::move(*socket), *link);
  if (lossy) *lossy = wrapped.get();
  return wrapped;
}

inline std::unique_ptr<DatagramSocket> bind_socket(Family family,
                                                   std::optional<LinkConditions> link = {},
                                                   LossySocket** lossy = nullptr) {
  return bind_socket(Address::loopback(family, 0), link, lossy);
}

// A free port of the loopback address 127.0.0.`n`.
inline Address loopback_host(int n) {
  return *Address::parse("127.0.0." + std::to_string(n) + ":0");
}

struct ClientEnd {
  Connection connection;
  ClientTransport transport;
};

inline ClientEnd make_client(std::unique_ptr<DatagramSocket> socket, const Address& server,
                             std::uint64_t client_id, Duration now,
                             std::uint64_t protocol_id = kProtocolId) {
  auto transport =
      ClientTransport::create(std::move(socket), {protocol_id, client_id, server}, now);
  EXPECT_TRUE(transport.has_value());
  return ClientEnd{Connection(test_config()), std::move(*transport)};
}

inline ClientEnd make_client(const Address& server, std::uint64_t client_id, Duration now,
                             std::optional<LinkConditions> link = {},
                             std::uint64_t protocol_id = kProtocolId,
                             LossySocket** lossy = nullptr) {
  return make_client(bind_socket(server.family(), link, lossy), server, client_id, now,
                     protocol_id);
}

struct LoopbackPair {
  explicit LoopbackPair(Family family = Family::V4, std::optional<LinkConditions> link = {},
                        std::size_t max_clients = 4,
                        std::size_t max_clients_per_host = ServerConfig{}.max_clients_per_host)
      : server(bind_socket(family, link, &server_link),
               ServerConfig{.protocol_id = kProtocolId,
                            .max_clients = max_clients,
                            .max_clients_per_host = max_clients_per_host,
                            .connection = test_config()}),
        client(make_client(server.local_address(), 42, now, link, kProtocolId, &client_link)) {}

  // One update of both ends, then the clock moves on by `step`.
  void step(Duration step = std::chrono::milliseconds(1)) {
    client.transport.update(now, client.connection);
    server.update(now);
    client.transport.send_packets(now, client.connection);
    server.send_packets(now);
    now += step;
  }
  // Steps until `done` holds or `limit` of simulated time has passed; returns whether it held.
  template <class F>
  bool step_until(F done, Duration limit = std::chrono::seconds(30)) {
    Duration end = now + limit;
    while (now < end) {
      if (done()) return true;
      step();
    }
    return done();
  }
  bool connect() {
    return step_until([&] { return client.connection.is_connected() && server.is_connected(42); });
  }

  Duration now = std::chrono::seconds(1000);
  // The ends' links, when the pair was made with link conditions.
  LossySocket* server_link = nullptr;
  LossySocket* client_link = nullptr;
  Server server;
  ClientEnd client;
};

}  // namespace engine::net::test
