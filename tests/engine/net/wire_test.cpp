/*
 * Drives the address, acknowledgement-range and packet code with hand-picked and random input.
 * Addresses go from text to value and back. Received sequence numbers are merged into ranges,
 * written as bytes and read back newest first, under a roomy and then a tight byte limit. The last
 * test feeds seeded noise to the packet decoder and to a connected Connection.
 */
#include <gtest/gtest.h>

#include <random>

#include "engine/net/ack_ranges.hpp"
#include "engine/net/address.hpp"
#include "engine/net/connection.hpp"
#include "engine/net/packet.hpp"

namespace engine::net {
namespace {

TEST(Address, ParsesAndPrintsBothFamilies) {
  struct Case {
    const char* text;
    std::optional<const char*> printed;
  };
  // An empty `printed` means parse must refuse the text. The refused ones lack a port, exceed
  // 65535 by one, leave out the brackets or the colon after them, hold a name, or start with a
  // blank.
  for (const Case& c : {Case{"127.0.0.1:5000", "127.0.0.1:5000"}, Case{"[::1]:5000", "[::1]:5000"},
                        Case{"[2001:db8::1]:0", "[2001:db8::1]:0"}, Case{"127.0.0.1", {}},
                        Case{"127.0.0.1:65536", {}}, Case{"::1:5000", {}}, Case{"[::1]5000", {}},
                        Case{"host:5000", {}}, Case{" 127.0.0.1:5000", {}}}) {
    SCOPED_TRACE(c.text);
    auto address = Address::parse(c.text);
    ASSERT_EQ(address.has_value(), c.printed.has_value());
    if (address) {
      EXPECT_EQ(address->to_string(), *c.printed);
    }
  }
  EXPECT_EQ(Address::any(Family::V6).to_string(), "[::]:0");
  EXPECT_EQ(Address::any(Family::V4).to_string(), "0.0.0.0:0");
}

TEST(ReceivedSequences, RoundTripsRangesAndSpotsDuplicates) {
  ReceivedSequences received;
  // 6 arrives after 7 and closes the gap between 5 and 7, leaving 0..2, 5..7, 10 and 300.
  for (std::uint64_t s : {0, 1, 2, 5, 7, 6, 10, 300}) EXPECT_TRUE(received.insert(s));
  EXPECT_FALSE(received.insert(6));
  EXPECT_FALSE(received.insert(0));
  EXPECT_TRUE(received.insert(4));  // joins 4..7 into one range with 5..7
  std::vector<std::uint8_t> bytes;
  ByteWriter writer(bytes);
  received.write(writer, 1000);
  ByteReader reader(bytes);
  std::vector<SequenceRange> ranges;
  ASSERT_TRUE(read_sequence_ranges(reader, ranges));
  ASSERT_EQ(ranges.size(), 4u);
  EXPECT_EQ(ranges[0].first, 300u);
  EXPECT_EQ(ranges[1].first, 10u);
  EXPECT_EQ(ranges[2].first, 4u);
  EXPECT_EQ(ranges[2].last, 7u);
  EXPECT_EQ(ranges[3].first, 0u);
  EXPECT_EQ(ranges[3].last, 2u);
  // A byte limit keeps the newest ranges.
  bytes.clear();
  received.write(writer, 7);  // count byte, then 3 bytes for each of the two newest ranges
  EXPECT_EQ(bytes.size(), 7u);
  ByteReader short_reader(bytes);
  ASSERT_TRUE(read_sequence_ranges(short_reader, ranges));
  EXPECT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[1].first, 10u);
}

TEST(Packets, RandomBytesNeverCrashAConnection) {
  ConnectionConfig config{
      1024 * 1024,
      {{0, ChannelKind::ReliableOrdered, std::chrono::milliseconds(100), 1 << 20},
       {1, ChannelKind::Unreliable, std::chrono::milliseconds(0), 1 << 20}}};
  Connection connection(config);
  connection.set_connected(Duration{});
  std::mt19937 random(5);
  for (int i = 0; i < 20000; ++i) {
    std::vector<std::uint8_t> datagram(random() % 64);
    // About three bytes in four are 0, 1 or 2, so small field values come up far more often than
    // in uniform noise. The fixed seed makes each run repeat the same datagrams.
    for (auto& byte : datagram)
      byte = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : random() % 3);
    decode_packet(datagram);
    connection.process_packet(datagram, Duration{});
  }
  EXPECT_GT(connection.stats().packets_dropped, 0u);
  // Takes out whatever messages the noise happened to complete, until both channels are empty.
  while (connection.receive_message(0) || connection.receive_message(1)) {
  }
}

}  // namespace
}  // namespace engine::net
