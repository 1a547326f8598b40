#pragma once
// One value of every variant of both message enumerations, each field away from its default,
// in wire-index order. Round-trip tests and the fuzz seed corpora start from these.

#include <vector>

#include "src/protocol/client_message.hpp"
#include "src/protocol/server_message.hpp"

namespace quarvel::protocol::samples {

std::vector<ServerMessage> server_messages();
std::vector<ClientMessage> client_messages();

}  // namespace quarvel::protocol::samples
