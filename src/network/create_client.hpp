#pragma once

#include <expected>
#include <system_error>

#include "src/network/client_resources.hpp"

namespace quarvel::network {

struct CreatedClient {
  NetworkClient client;
  NetworkTransport transport;
};

// Binds a UDP socket ("[::]:0" for an IPv6 server, else "0.0.0.0:0") and starts the unsecured
// handshake with the game's protocol id. A bind error is returned; a transport that cannot be
// created stops the program.
std::expected<CreatedClient, std::error_code> create_client(const engine::net::Address& server_addr,
                                                            std::uint64_t client_id);

}  // namespace quarvel::network
