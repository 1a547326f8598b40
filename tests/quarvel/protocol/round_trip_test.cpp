// Every variant of both enumerations survives encoding and decoding, and every cut or padded
// encoding behaves as the layout says.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "src/protocol/channels.hpp"
#include "src/protocol/messages.hpp"
#include "tests/quarvel/protocol/sample_messages.hpp"

namespace quarvel::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes each sample through three decodes: the exact bytes, the bytes with extra ones behind them,
// and every shorter prefix. `decode` is passed in so that server and client messages share the
// checks.
template <class Message, class Decode>
void expect_round_trips(const std::vector<Message>& messages, Decode decode) {
  for (std::size_t index = 0; index < messages.size(); ++index) {
    const Message& message = messages[index];
    // The position in the list doubles as the expected wire index, so a sample out of order stops
    // the test here and is not blamed on the encoder.
    ASSERT_EQ(message.value.index(), index) << "samples are in wire order";
    const Bytes bytes = serialize_message(message).value();
    // The variant index is the first byte of the encoding.
    EXPECT_EQ(bytes[0], index);

    const auto decoded = decode(bytes);
    ASSERT_TRUE(decoded.has_value()) << "variant " << index << ": " << describe(decoded.error());
    EXPECT_EQ(*decoded, message) << "variant " << index;

    Bytes padded = bytes;
    // Trailing bytes must be ignored: the decoder stops at the end of the message and still
    // succeeds.
    padded.insert(padded.end(), {0xFF, 0x00, 0x07});
    const auto from_padded = decode(padded);
    ASSERT_TRUE(from_padded.has_value()) << "variant " << index;
    EXPECT_EQ(*from_padded, message) << "variant " << index;

    // Cuts run from 0 bytes to one short of the full length, so empty input is covered too. Each
    // must report the end of input, not another kind of error and not a shorter message that
    // happens to be valid.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      const auto truncated = decode(std::span(bytes).first(cut));
      ASSERT_FALSE(truncated.has_value()) << "variant " << index << " cut at " << cut;
      EXPECT_EQ(truncated.error().kind, DecodeErrorKind::EndOfInput)
          << "variant " << index << " cut at " << cut;
    }
  }
}

TEST(MessageRoundTrip, EveryServerVariant) {
  const auto messages = samples::server_messages();
  ASSERT_EQ(messages.size(), 36u);
  expect_round_trips(messages,
                     [](std::span<const std::uint8_t> b) { return decode_server_message(b); });
}

// A receiver decodes into one kept message: every variant decodes over every other (and over
// itself) to the same value.
TEST(MessageRoundTrip, EveryServerVariantDecodesOverAnEarlierMessage) {
  auto messages = samples::server_messages();
  const std::size_t count = messages.size();
  // Appends the list backwards, giving 0 to 35 and then 35 to 0. Variants are thus decoded over a
  // predecessor with a lower index and over one with a higher index, and 35 over itself. `count`
  // is taken beforehand because the vector grows in the loop.
  for (std::size_t i = count; i-- > 0;) messages.push_back(messages[i]);
  ServerMessage reused;
  for (const ServerMessage& message : messages) {
    const Bytes bytes = serialize_message(message).value();
    ASSERT_TRUE(decode_server_message(bytes, reused).has_value()) << message.value.index();
    EXPECT_EQ(reused, message) << message.value.index();
  }
}

TEST(MessageRoundTrip, EveryClientVariant) {
  const auto messages = samples::client_messages();
  ASSERT_EQ(messages.size(), 18u);
  expect_round_trips(messages,
                     [](std::span<const std::uint8_t> b) { return decode_client_message(b); });
}

TEST(MessageChannels, HighRateAndAssetTrafficLeaveTheReliableChannel) {
  for (const ServerMessage& message : samples::server_messages()) {
    const bool delta = std::holds_alternative<ServerMessage::StateDelta>(message.value);
    const bool chunk = std::holds_alternative<ServerMessage::AssetChunk>(message.value);
    // State deltas belong on channel 1, asset chunks on channel 2 and the rest on 0.
    EXPECT_EQ(channel_for(message), delta ? 1 : chunk ? 2 : 0) << message.value.index();
  }
  for (const ClientMessage& message : samples::client_messages()) {
    const bool update = std::holds_alternative<ClientMessage::PlayerStateUpdate>(message.value) ||
                        std::holds_alternative<ClientMessage::PhysgunUpdate>(message.value);
    EXPECT_EQ(channel_for(message), update ? 1 : 0) << message.value.index();
  }
}

}  // namespace
}  // namespace quarvel::protocol
