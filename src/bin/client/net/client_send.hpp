#pragma once
// How the client's senders put a message on the wire.

#include "engine/ecs/world.hpp"
#include "src/network/client_resources.hpp"
#include "src/protocol/client_message.hpp"

namespace client::net {

// Encodes `message` (a failure stops the program, as for every sender) and sends it on the
// channel the protocol gives it.
void send_client_message(quarvel::network::NetworkClient& client,
                         const quarvel::protocol::ClientMessage& message);

// The client while it is connected, for a sender to send through.
quarvel::network::NetworkClient* connected_client(engine::World& world);

}  // namespace client::net
