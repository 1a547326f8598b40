// Classifying server-query datagrams.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "src/protocol/query.hpp"
#include "tests/quarvel/protocol/wire_bytes.hpp"

namespace quarvel::protocol {
namespace {

using test::WireBytes;
using Bytes = std::vector<std::uint8_t>;

const ServerInfo kInfo{"Quarry Night", "motd", 3, 16, {"sandbox", "eu"}, "v1"};

Bytes response() {
  return build_query_response(kInfo).value();
}

// Takes the bytes by value, so the caller's datagram stays unchanged.
Bytes with(Bytes bytes, std::initializer_list<std::uint8_t> tail) {
  bytes.insert(bytes.end(), tail);
  return bytes;
}

Bytes without_last_byte(Bytes bytes) {
  bytes.pop_back();
  return bytes;
}

TEST(QueryDatagrams, RequestIsMagicAndKindOne) {
  EXPECT_EQ(build_query_request(), (Bytes{'Q', 'R', 'V', 'L', 1}));
}

TEST(QueryDatagrams, ClassifiesEveryDatagram) {
  // The order matters: each enumerator's number is compared with the index of the alternative that
  // QueryPacket holds.
  enum Expect { kRequest, kResponse, kInvalid };
  // Bytes after a complete request or reply are ignored, but a reply one byte short is invalid
  // rather than partly filled in. The bad name has length 1 and the byte FF, which is not UTF-8.
  const struct {
    const char* name;
    Bytes datagram;
    Expect expect;
  } cases[] = {
      {"request", build_query_request(), kRequest},
      {"request with a tail", with(build_query_request(), {9, 9, 9}), kRequest},
      {"reply", response(), kResponse},
      {"reply with a tail", with(response(), {0xFF}), kResponse},
      {"empty", {}, kInvalid},
      {"magic only", {'Q', 'R', 'V', 'L'}, kInvalid},
      {"kind 0", {'Q', 'R', 'V', 'L', 0}, kInvalid},
      {"kind 3", {'Q', 'R', 'V', 'L', 3}, kInvalid},
      {"letters reordered", {'L', 'V', 'R', 'Q', 1}, kInvalid},
      {"reply without payload", {'Q', 'R', 'V', 'L', 2}, kInvalid},
      {"reply cut short", without_last_byte(response()), kInvalid},
      {"reply with a bad name", WireBytes{}.raw({'Q', 'R', 'V', 'L', 2}).u64(1).u8(0xFF), kInvalid},
  };
  for (const auto& c : cases) {
    const QueryPacket packet = parse_query_packet(c.datagram);
    EXPECT_EQ(packet.value.index(), static_cast<std::size_t>(c.expect)) << c.name;
  }
  // The index alone says nothing of the contents; this checks that a tail leaves the decoded
  // fields intact.
  const QueryPacket reply = parse_query_packet(with(response(), {1, 2}));
  EXPECT_EQ(std::get<QueryPacket::Response>(reply.value).info, kInfo);
}

TEST(QueryDatagrams, PayloadFollowsTheHeader) {
  const Bytes bytes = response();
  // Decoding has to start after the four letters and the kind byte, which are not part of the
  // ServerInfo record.
  const auto info = decode_server_info(std::span(bytes).subspan(kQueryHeaderSize));
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(*info, kInfo);
  // The name comes first in the payload: 8 length bytes and 12 characters, so bytes 5 up to 25.
  EXPECT_EQ(Bytes(bytes.begin() + 5, bytes.begin() + 25), WireBytes{}.str("Quarry Night").bytes);
}

}  // namespace
}  // namespace quarvel::protocol
