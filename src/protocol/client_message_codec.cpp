/*
 * Converts client messages to bytes and back through the generic codec, and offers a way to make
 * an encoding failure fatal. `serialize_message` hands the error to its caller; passing its result
 * to `expect_serialized_message` logs the error and aborts instead. A message that cannot be
 * decoded comes back as a `DecodeError`.
 */
#include <cstdlib>

#include "engine/log/log.hpp"
#include "src/protocol/messages.hpp"
#include "src/protocol/record_codecs.hpp"
#include "src/protocol/wire_codec.hpp"

namespace quarvel::protocol {

EncodedMessage serialize_message(const ClientMessage& message) {
  return encode_value(message);
}

std::expected<void, EncodeError> serialize_message(const ClientMessage& message,
                                                   std::vector<std::uint8_t>& bytes) {
  return encode_value_into(message, bytes);
}

namespace {

[[noreturn]] void stop_unserializable(const EncodeError& error) {
  engine::log::error("quarvel::protocol", "Failed to serialize message: {}", describe(error));
  std::abort();
}

}  // namespace

std::vector<std::uint8_t> expect_serialized_message(EncodedMessage encoded) {
  // The call does not return, so `encoded` holds a value below.
  if (!encoded) stop_unserializable(encoded.error());
  return std::move(*encoded);
}

void expect_serialized_message(const std::expected<void, EncodeError>& encoded) {
  if (!encoded) stop_unserializable(encoded.error());
}

std::expected<ClientMessage, DecodeError> decode_client_message(
    std::span<const std::uint8_t> bytes) {
  return decode_value<ClientMessage>(bytes);
}

}  // namespace quarvel::protocol
