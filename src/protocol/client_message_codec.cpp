#include <cstdlib>

#include "engine/log/log.hpp"
#include "src/protocol/messages.hpp"
#include "src/protocol/record_codecs.hpp"
#include "src/protocol/wire_codec.hpp"

namespace quarvel::protocol {

EncodedMessage serialize_message(const ClientMessage& message) {
  return encode_value(message);
}

std::vector<std::uint8_t> expect_serialized_message(EncodedMessage encoded) {
  if (!encoded) {
    engine::log::error("quarvel::protocol", "Failed to serialize message: {}",
                       describe(encoded.error()));
    std::abort();
  }
  return std::move(*encoded);
}

std::expected<ClientMessage, DecodeError> decode_client_message(
    std::span<const std::uint8_t> bytes) {
  return decode_value<ClientMessage>(bytes);
}

}  // namespace quarvel::protocol
