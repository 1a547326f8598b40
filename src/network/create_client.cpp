/*
 * Opens a socket, builds the transport on it and pairs it with a fresh client. A socket that
 * cannot be bound is reported to the caller as an error code, whereas an unusable clock or a
 * failed transport is logged and ends the process.
 */
#include "src/network/create_client.hpp"

#include <chrono>
#include <cstdlib>

#include "engine/log/log.hpp"
#include "engine/net/udp_socket.hpp"
#include "src/network/connection_config.hpp"

namespace quarvel::network {
namespace {

constexpr std::string_view kLog = "quarvel::network";

}  // namespace

std::expected<CreatedClient, std::error_code> create_client(const engine::net::Address& server_addr,
                                                            std::uint64_t client_id) {
  // Dual stack, so a typed "[::ffff:a.b.c.d]:port" reaches an IPv4 server.
  auto socket = engine::net::UdpSocket::bind(engine::net::Address::any(server_addr.family()),
                                             /*dual_stack=*/true);
  if (!socket) return std::unexpected(socket.error());

  // The transport needs UNIX time as its starting point; `update_client_transport` later only adds
  // frame times to it.
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) {
    engine::log::error(kLog, "System time before UNIX epoch");
    std::abort();
  }
  engine::net::ClientAuthentication authentication{kProtocolId, client_id, server_addr};
  // The transport takes over the socket here, so `socket` must not be used afterwards.
  auto transport = engine::net::ClientTransport::create(
      std::move(*socket), authentication,
      std::chrono::duration_cast<engine::net::Duration>(since_epoch));
  if (!transport) {
    engine::log::error(kLog, "Failed to create client transport: {}", transport.error());
    std::abort();
  }
  NetworkClient client(connection_config());
  engine::log::info(kLog, "Connecting to server at {}", server_addr.to_string());
  // Both halves are moved into the result; the caller has to keep them together, since each
  // transport call takes the client.
  return CreatedClient{std::move(client), std::move(*transport)};
}

}  // namespace quarvel::network
