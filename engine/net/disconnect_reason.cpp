/*
 * Turns disconnect reasons into readable text, and turns a raw byte, such as the reason in a
 * Denied packet, back into a checked enumerator.
 */
#include "engine/net/disconnect_reason.hpp"

namespace engine::net {

std::string to_string(DisconnectReason reason) {
  switch (reason) {
    case DisconnectReason::DisconnectedByApplication:
      return "disconnected by the application";
    case DisconnectReason::DisconnectedByPeer:
      return "disconnected by the peer";
    case DisconnectReason::TimedOut:
      return "connection timed out";
    case DisconnectReason::HandshakeTimedOut:
      return "handshake timed out";
    case DisconnectReason::ServerFull:
      return "server is full";
    case DisconnectReason::ClientIdInUse:
      return "client id already connected";
    case DisconnectReason::WrongProtocol:
      return "server refused the protocol id";
    case DisconnectReason::ChannelMemoryLimit:
      return "channel memory limit reached";
    case DisconnectReason::ProtocolError:
      return "protocol error";
    case DisconnectReason::TooManyFromHost:
      return "server has too many clients from this address";
  }
  // Reached only by a value that matches no enumerator, which a cast from a plain number can
  // produce.
  return "unknown";
}

// The range check relies on TooManyFromHost staying the last enumerator: it has value 9, so byte 9
// converts and byte 10 gives nullopt.
std::optional<DisconnectReason> disconnect_reason_from_byte(std::uint8_t byte) {
  if (byte > static_cast<std::uint8_t>(DisconnectReason::TooManyFromHost)) return std::nullopt;
  return static_cast<DisconnectReason>(byte);
}

}  // namespace engine::net
