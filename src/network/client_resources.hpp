#pragma once
// The resources of a game connection. `NetworkClient` and `NetworkTransport` exist only while a
// connection exists (from a request until the next request replaces them); the other two live
// for the whole run.

#include <cstdint>
#include <optional>

#include "engine/net/address.hpp"
#include "engine/net/client_transport.hpp"
#include "engine/net/connection.hpp"

namespace quarvel::network {

// The connection's channels and status: send on, receive from, ask whether connected.
using NetworkClient = engine::net::Connection;
// The socket and handshake below the client.
using NetworkTransport = engine::net::ClientTransport;

// A connection request: present `server_addr` asks for a connection with `client_id`.
struct PendingConnection {
  std::optional<engine::net::Address> server_addr;
  std::uint64_t client_id = 0;
};

// Whether "Disconnected from server" has been logged for the current disconnection.
struct DisconnectWarningLogged {
  bool value = false;
};

}  // namespace quarvel::network
