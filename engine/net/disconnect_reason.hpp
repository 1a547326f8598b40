#pragma once
// Why a connection ended; both ends report one.

#include <cstdint>
#include <optional>
#include <string>

namespace engine::net {

enum class DisconnectReason : std::uint8_t {
  DisconnectedByApplication,  // this end asked for it
  DisconnectedByPeer,         // the peer sent a disconnect notice
  TimedOut,                   // the peer fell silent
  HandshakeTimedOut,          // the server never completed the handshake
  ServerFull,
  ClientIdInUse,       // the server has a connection with this client id already
  WrongProtocol,       // the server speaks another protocol id
  ChannelMemoryLimit,  // a reliable channel held more than its memory limit
  ProtocolError,       // the peer broke the rules of a channel
  TooManyFromHost,     // the server has as many clients from this address as it takes from one
};

std::string to_string(DisconnectReason reason);
std::optional<DisconnectReason> disconnect_reason_from_byte(std::uint8_t byte);

}  // namespace engine::net
