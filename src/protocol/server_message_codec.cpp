/*
 * Instantiates the generic codec for `ServerMessage` in both directions. `record_codecs.hpp` is
 * needed although nothing here names it: its specialisations for object deltas and colliders must
 * be visible where these templates are instantiated.
 */
#include "src/protocol/messages.hpp"
#include "src/protocol/record_codecs.hpp"
#include "src/protocol/wire_codec.hpp"

namespace quarvel::protocol {

EncodedMessage serialize_message(const ServerMessage& message) {
  return encode_value(message);
}

std::expected<ServerMessage, DecodeError> decode_server_message(
    std::span<const std::uint8_t> bytes) {
  return decode_value<ServerMessage>(bytes);
}

std::expected<void, DecodeError> decode_server_message(std::span<const std::uint8_t> bytes,
                                                       ServerMessage& message) {
  return decode_value_into(bytes, message);
}

}  // namespace quarvel::protocol
