/*
 * Picks the channel from the alternative a message holds, never from its contents. Alternatives
 * not named here fall through to the reliable channel, so a new message type is reliable until it
 * is listed.
 */
#include "src/protocol/channels.hpp"

#include <variant>

namespace quarvel::protocol {

std::uint8_t channel_for(const ServerMessage& message) {
  if (std::holds_alternative<ServerMessage::StateDelta>(message.value)) return kUnreliableChannel;
  if (std::holds_alternative<ServerMessage::AssetChunk>(message.value)) return kAssetChannel;
  return kReliableChannel;
}

std::uint8_t channel_for(const ClientMessage& message) {
  if (std::holds_alternative<ClientMessage::PlayerStateUpdate>(message.value) ||
      std::holds_alternative<ClientMessage::PhysgunUpdate>(message.value))
    return kUnreliableChannel;
  return kReliableChannel;
}

}  // namespace quarvel::protocol
