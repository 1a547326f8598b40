// The byte layout: golden examples, encoded sizes, and what the decoder refuses.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/protocol/messages.hpp"
#include "src/protocol/wire_codec.hpp"
#include "tests/quarvel/protocol/allocation_probe.hpp"
#include "tests/quarvel/protocol/wire_bytes.hpp"

namespace quarvel::protocol {
namespace {

using test::WireBytes;
using Bytes = std::vector<std::uint8_t>;
using CM = ClientMessage;
using SM = ServerMessage;

Bytes encode(const ClientMessage& message) {
  return serialize_message(message).value();
}
Bytes encode(const ServerMessage& message) {
  return serialize_message(message).value();
}

// A message is a little-endian u32 variant index followed by its fields: FocusState is 13, hence
// 0D 00 00 00, then one byte for the bool. Text is a u64 byte count and then the bytes, so "abc"
// takes 8 + 3.
TEST(MessageEncoding, GoldenBytes) {
  EXPECT_EQ(encode(CM{CM::FocusState{true}}), (Bytes{0x0D, 0, 0, 0, 0x01}));
  EXPECT_EQ(encode(CM{CM::FocusState{false}}), (Bytes{0x0D, 0, 0, 0, 0x00}));
  EXPECT_EQ(encode(CM{CM::JoinRequest{"abc"}}),
            (Bytes{0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0x61, 0x62, 0x63}));
  // An absent optional is the single tag byte 0; a present one is tag 1 and the value, here 1 + 8
  // = 9 bytes.
  EXPECT_EQ(encode_value(std::optional<std::uint64_t>{}).value(), (Bytes{0x00}));
  EXPECT_EQ(encode_value(std::optional<std::uint64_t>{5}).value(),
            (Bytes{0x01, 5, 0, 0, 0, 0, 0, 0, 0}));
  // The poster's URL comes right after the inner index and before the position.
  const Bytes poster = encode(CM{CM::SpawnObject{{WorldObjectType::Poster{"0123456789"}}}});
  // The 26 bytes are two u32 indices, 12 for SpawnObject and 3 for Poster, then the u64 length and
  // ten characters: 4 + 4 + 8 + 10.
  EXPECT_EQ(Bytes(poster.begin(), poster.begin() + 26),
            WireBytes{}.u32(12).u32(3).str("0123456789").bytes);
}

TEST(MessageEncoding, EveryClientVariantHasItsSize) {
  // Extreme numbers, a negative zero and flags that are set: the size must stay at the 51 of a
  // default state, because fields have a fixed width.
  const PlayerState odd_player{
      PlayerId{~0ull}, {1e30f, -0.0f, 7}, {}, -3, 3, true, true, true, EquippedWeapon::Camera};
  // Each size includes the 4-byte message index. Text adds 8 plus its UTF-8 bytes, not its
  // letters: "grüß" has 4 letters but 6 bytes, so 4 + 8 + 6 = 18. A spawned object has a 4-byte
  // inner index and 28 bytes after its type, so Custom with its 4-byte id comes to 40.
  const struct {
    ClientMessage message;
    std::size_t size;
  } cases[] = {
      {{CM::JoinRequest{""}}, 12},
      {{CM::JoinRequest{"abcde"}}, 17},
      {{CM::Reserved1{}}, 4},
      {{CM::Reserved2{}}, 30},
      {{CM::PlayerStateUpdate{}}, 51},
      {{CM::PlayerStateUpdate{odd_player}}, 51},
      {{CM::CigaretteActionRequest{{CigaretteAction::StartToking{}}}}, 8},
      {{CM::CigaretteActionRequest{{CigaretteAction::StartExhaling{2}}}}, 12},
      {{CM::CigaretteActionRequest{{CigaretteAction::StopExhaling{}}}}, 8},
      {{CM::CigaretteActionRequest{{CigaretteAction::FlickAsh{}}}}, 8},
      {{CM::ChatSend{""}}, 12},
      {{CM::ChatSend{"grüß"}}, 18},
      {{CM::Reserved6{}}, 12},
      {{CM::PhysgunGrab{}}, 12},
      {{CM::PhysgunRelease{}}, 4},
      {{CM::PhysgunUpdate{}}, 32},
      {{CM::PhysgunFreeze{}}, 4},
      {{CM::AssetRequest{}}, 8},
      {{CM::SpawnObject{{WorldObjectType::Fritzbox{}}}}, 36},
      {{CM::SpawnObject{{WorldObjectType::DynamicBox{}}}}, 36},
      {{CM::SpawnObject{{WorldObjectType::FogMachine{}}}}, 36},
      {{CM::SpawnObject{{WorldObjectType::Custom{AssetId{9}}}}}, 40},
      {{CM::SpawnObject{{WorldObjectType::Poster{"0123456789"}}}}, 54},
      {{CM::FocusState{}}, 5},
      {{CM::Interact{}}, 8},
      {{CM::RemoveObject{}}, 8},
      {{CM::WeldObjects{}}, 12},
      {{CM::RemoveWelds{}}, 8},
  };
  for (const auto& c : cases) {
    const Bytes bytes = encode(c.message);
    EXPECT_EQ(bytes.size(), c.size) << "variant " << c.message.value.index();
    // Equal capacity shows that the buffer was allocated at its final size; one that grew during
    // encoding would normally keep spare room.
    EXPECT_EQ(bytes.capacity(), bytes.size()) << "variant " << c.message.value.index();
  }
}

TEST(MessageEncoding, FixedServerVariantsHaveTheirSizes) {
  // ServerMetrics holds 27 floats and the u64 count of an empty map: 108 + 8 = 116. PlayerValues
  // holds a u64 count and two pairs of 12 bytes.
  const struct {
    ServerMessage message;
    std::size_t size;
  } cases[] = {
      {{SM::PlayerLeft{}}, 12},
      {{SM::StopSound{}}, 12},
      {{SM::WorldObjectRemoved{}}, 8},
      {{SM::ObjectReleased{}}, 8},
      {{SM::AssetComplete{}}, 8},
      {{SM::WeldRemoved{}}, 8},
      {{SM::ObjectGrabbed{}}, 16},
      {{SM::ObjectFrozen{}}, 9},
      {{SM::AssetStart{}}, 16},
      {{SM::PlayerFlag{}}, 13},
      {{SM::Pong{}}, 20},
      {{SM::PlayerMounted{}}, 17},
      {{SM::PlayerDismounted{}}, 16},
      {{SM::WeldCreated{}}, 16},
      {{SM::WeldsRemoved{}}, 12},
      {{SM::PlayerAnimationStateSync{}}, 18},
      {{SM::PlayerActionBroadcast{PlayerId{1}, {CigaretteAction::FlickAsh{}}}}, 16},
      {{SM::PlayerActionBroadcast{PlayerId{1}, {CigaretteAction::StartExhaling{1}}}}, 20},
      {{SM::ServerMetrics{}}, 4 + 116},
      {{SM::PlayerValues{{{PlayerId{1}, 2}, {PlayerId{3}, 4}}}}, 4 + 8 + 2 * 12},
  };
  for (const auto& c : cases)
    EXPECT_EQ(encode(c.message).size(), c.size) << "variant " << c.message.value.index();
}

struct RefusedInput {
  const char* name;
  Bytes bytes;
  DecodeErrorKind kind;
  // Stays 0 for the errors that report no offending value, EndOfInput and InvalidUtf8.
  std::uint64_t value = 0;
};

TEST(MessageDecoding, RefusesMalformedInput) {
  const std::uint64_t huge = 1ull << 40;
  // A huge count must be checked against the bytes left before memory is reserved for it. For the
  // length 2^64-1 that check must not add the length to the read position, since the sum would
  // wrap. C3 28 fails as UTF-8 because C3 needs a continuation byte after it.
  const RefusedInput cases[] = {
      {"empty input", {}, DecodeErrorKind::EndOfInput},
      {"cut index", {4, 0}, DecodeErrorKind::EndOfInput},
      {"index 36", WireBytes{}.u32(36), DecodeErrorKind::VariantOutOfRange, 36},
      {"index 2^32-1", WireBytes{}.u32(0xFFFFFFFF), DecodeErrorKind::VariantOutOfRange, 0xFFFFFFFF},
      {"bool 2", WireBytes{}.u32(9).u32(1).u8(2), DecodeErrorKind::InvalidBool, 2},
      {"bool 255", WireBytes{}.u32(19).u64(1).u8(255), DecodeErrorKind::InvalidBool, 255},
      {"option tag 2", WireBytes{}.u32(16).str("hi").u8(2), DecodeErrorKind::InvalidOptionTag, 2},
      {"string one past the end", WireBytes{}.u32(18).u64(4).raw({'a', 'b', 'c'}),
       DecodeErrorKind::EndOfInput},
      {"string length 2^64-1", WireBytes{}.u32(18).u64(~0ull), DecodeErrorKind::EndOfInput},
      {"invalid UTF-8", WireBytes{}.u32(18).u64(2).raw({0xC3, 0x28}), DecodeErrorKind::InvalidUtf8},
      {"2^40 players in 20 bytes", WireBytes{}.u32(4).u64(1).u64(huge),
       DecodeErrorKind::EndOfInput},
      {"player cut short", WireBytes{}.u32(4).u64(1).u64(1).u64(1).f32s(8).raw({1, 0}),
       DecodeErrorKind::EndOfInput},
      {"player's third bool 2", WireBytes{}.u32(4).u64(1).u64(1).u64(1).f32s(8).raw({1, 0, 2}).u32(0),
       DecodeErrorKind::InvalidBool, 2},
      {"2^40 object deltas", WireBytes{}.u32(4).u64(1).u64(0).u64(huge).u32(1).u8(0),
       DecodeErrorKind::EndOfInput},
      {"2^40 chunk bytes", WireBytes{}.u32(13).u32(1).u64(0).u64(huge).raw({1, 2, 3}),
       DecodeErrorKind::EndOfInput},
      {"2^40 ping pairs", WireBytes{}.u32(20).u64(huge).u64(7).u32(20),
       DecodeErrorKind::EndOfInput},
      {"2^40 timings", WireBytes{}.u32(30).f32s(27).u64(huge).str("a"),
       DecodeErrorKind::EndOfInput},
  };
  for (const auto& c : cases) {
    // Made anew for each row, so the maximum belongs to this row alone. The limit of 2^20 bytes is
    // 1 MiB, far below a buffer for 2^40 elements.
    test::AllocationProbe probe;
    const auto result = decode_server_message(c.bytes);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().kind, c.kind) << c.name;
    EXPECT_EQ(result.error().value, c.value) << c.name;
    EXPECT_LE(probe.largest(), 1u << 20) << c.name;
  }
}

TEST(MessageDecoding, ErrorTextsNameTheCause) {
  const auto out_of_range = decode_server_message(WireBytes{}.u32(36).bytes);
  // The first index out of range equals the number of variants, 36 for server messages and 18 for
  // client ones, and the text must show the limit of the direction that was decoded.
  EXPECT_NE(describe(out_of_range.error()).find("variant index 0 <= i < 36"), std::string::npos);
  const auto client_range = decode_client_message(WireBytes{}.u32(18).bytes);
  EXPECT_NE(describe(client_range.error()).find("variant index 0 <= i < 18"), std::string::npos);
  const auto bad_bool = decode_server_message(WireBytes{}.u32(9).u32(1).u8(2).bytes);
  EXPECT_NE(describe(bad_bool.error()).find("bool byte 2"), std::string::npos);
}

TEST(MessageDecoding, StringThatEndsExactlyAtTheEndDecodes) {
  // Counterpart to the refused string that is one byte short: a length equal to the bytes left is
  // valid, and so is length 0 with nothing after it.
  const auto exact = decode_server_message(WireBytes{}.u32(18).u64(3).raw({'a', 'b', 'c'}).bytes);
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(std::get<SM::ServerShutdown>(exact->value).reason, "abc");
  const auto empty = decode_server_message(WireBytes{}.u32(18).u64(0).bytes);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(std::get<SM::ServerShutdown>(empty->value).reason, "");
}

TEST(MessageEncoding, RefusesTextThePeerWouldRefuse) {
  // The same C3 28 pair that the decoder rejects. Failing here tells the sender, instead of
  // leaving the peer to drop the message.
  const auto result = serialize_message(CM{CM::ChatSend{"bad \xC3\x28 text"}});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, EncodeErrorKind::InvalidUtf8);
}

TEST(MessageEncoding, ExpectSerializedMessagePassesBytesThrough) {
  EXPECT_EQ(expect_serialized_message(serialize_message(CM{CM::FocusState{true}})),
            (Bytes{0x0D, 0, 0, 0, 1}));
  // Into a kept buffer: resized to the message, longer content gone.
  Bytes kept(64, 0xAB);
  // The two-argument form writes into the caller's buffer. Its 64 old bytes must shrink to 5, or
  // stale 0xAB bytes would trail the message.
  expect_serialized_message(serialize_message(CM{CM::FocusState{true}}, kept));
  EXPECT_EQ(kept, (Bytes{0x0D, 0, 0, 0, 1}));
}

TEST(MessageEncodingDeathTest, ExpectSerializedMessageStopsOnFailure) {
  // FF never occurs in UTF-8, so encoding must fail. The death test runs the statement in a child
  // process and matches what it writes to stderr.
  EXPECT_DEATH(expect_serialized_message(serialize_message(CM{CM::ChatSend{"\xFF"}})),
               "Failed to serialize message");
  Bytes kept;
  EXPECT_DEATH(expect_serialized_message(serialize_message(CM{CM::ChatSend{"\xFF"}}, kept)),
               "Failed to serialize message");
}

}  // namespace
}  // namespace quarvel::protocol
