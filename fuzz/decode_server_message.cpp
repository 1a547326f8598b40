// Decodes arbitrary bytes as a server message (and as a client message, which a server
// decodes). Whatever decodes must encode again, and its encoding must be a fixed point.

#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/seed_writer.hpp"
#include "src/protocol/messages.hpp"
#include "tests/quarvel/protocol/sample_messages.hpp"

namespace {

using quarvel::protocol::serialize_message;

template <class Message, class Decode>
void check_fixed_point(const Message& message, Decode decode) {
  const auto first = serialize_message(message);
  if (!first) __builtin_trap();  // a decoded message always encodes
  const auto again = decode(*first);
  if (!again) __builtin_trap();
  const auto second = serialize_message(*again);
  if (!second || *second != *first) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quarvel::fuzz::write_seeds_if_asked(*argc, *argv, [] {
    std::vector<std::vector<std::uint8_t>> seeds;
    for (const auto& message : quarvel::protocol::samples::server_messages())
      seeds.push_back(serialize_message(message).value());
    for (const auto& message : quarvel::protocol::samples::client_messages())
      seeds.push_back(serialize_message(message).value());
    return seeds;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (const auto message = quarvel::protocol::decode_server_message(bytes))
    check_fixed_point(*message, [](std::span<const std::uint8_t> b) {
      return quarvel::protocol::decode_server_message(b);
    });
  if (const auto message = quarvel::protocol::decode_client_message(bytes))
    check_fixed_point(*message, [](std::span<const std::uint8_t> b) {
      return quarvel::protocol::decode_client_message(b);
    });
  return 0;
}
