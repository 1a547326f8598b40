#pragma once
// The connection-layer channel that each message travels on. A receiver drops a message that
// arrives on another channel than its own.

#include <cstdint>

#include "src/protocol/client_message.hpp"
#include "src/protocol/server_message.hpp"

namespace quarvel::protocol {

inline constexpr std::uint8_t kReliableChannel = 0;    // ordinary messages
inline constexpr std::uint8_t kUnreliableChannel = 1;  // high-rate state updates
inline constexpr std::uint8_t kAssetChannel = 2;       // asset chunks

// `StateDelta` goes unreliable, `AssetChunk` on the asset channel, the rest reliable.
std::uint8_t channel_for(const ServerMessage& message);
// `PlayerStateUpdate` and `PhysgunUpdate` go unreliable, the rest reliable.
std::uint8_t channel_for(const ClientMessage& message);

}  // namespace quarvel::protocol
