#pragma once
// The game's channels and protocol id; client and server must agree on both.

#include <cstdint>

#include "engine/net/config.hpp"

namespace quarvel::network {

inline constexpr std::uint64_t kProtocolId = 0x00000E7A53D20001;

// Three channels for both directions: 0 reliable ordered (ordinary messages), 1 unreliable
// (high-rate state updates), 2 reliable ordered (asset chunks); 1 MiB per tick.
engine::net::ConnectionConfig connection_config();

}  // namespace quarvel::network
