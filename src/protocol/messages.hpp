#pragma once
// Encoding and decoding of whole game messages, in both directions: the client encodes
// `ClientMessage` and decodes `ServerMessage`; a server (and the tests) do the reverse.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "src/protocol/client_message.hpp"
#include "src/protocol/server_message.hpp"
#include "src/protocol/wire_error.hpp"

namespace quarvel::protocol {

using EncodedMessage = std::expected<std::vector<std::uint8_t>, EncodeError>;

// The encoded bytes, in a vector whose capacity is exactly their size. Fails only for a
// string that is not UTF-8 (or, for a server message, a collider nested too deep).
EncodedMessage serialize_message(const ClientMessage& message);
EncodedMessage serialize_message(const ServerMessage& message);

// The same into `bytes` (its storage reused), for a sender that serializes every update.
std::expected<void, EncodeError> serialize_message(const ClientMessage& message,
                                                   std::vector<std::uint8_t>& bytes);

// The bytes of a successful encoding; a failure stops the program with
// "Failed to serialize message", since a sender never builds such a message in a sound run.
std::vector<std::uint8_t> expect_serialized_message(EncodedMessage encoded);
void expect_serialized_message(const std::expected<void, EncodeError>& encoded);

// One message from the front of `bytes`; bytes after its end are ignored.
std::expected<ServerMessage, DecodeError> decode_server_message(
    std::span<const std::uint8_t> bytes);
// The same over `message`, reusing the storage it holds (a receiver decoding into one message
// every update allocates nothing); after an error `message` holds some of what was read.
std::expected<void, DecodeError> decode_server_message(std::span<const std::uint8_t> bytes,
                                                       ServerMessage& message);
std::expected<ClientMessage, DecodeError> decode_client_message(
    std::span<const std::uint8_t> bytes);

}  // namespace quarvel::protocol
