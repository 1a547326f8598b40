/*
 * Checks what the message channels promise once a connection is up: delivery, order, memory
 * limits, the byte budget of an update and the measured statistics. Most tests use a LoopbackPair,
 * where send_message queues a message, a step moves packets and time along, and receive_message
 * hands over whole messages until it has none left. The server knows the pair's client as 42.
 * Channels 0 and 2 are tested as reliable and channel 1 as unreliable; the byte budget is tested
 * on a bare Connection whose datagrams go to a lambda.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "tests/engine/net/loopback_pair.hpp"

namespace engine::net::test {
namespace {

using namespace std::chrono_literals;

const LinkConditions kBadLink{0.20, 0.05, 0.10, 99};

// A message whose bytes tell its index and size apart from any other.
std::vector<std::uint8_t> numbered_message(std::uint32_t index, std::size_t size) {
  // At least four bytes, because the index is copied over the first four: a requested size of 1
  // gives a message of 4.
  std::vector<std::uint8_t> message(std::max<std::size_t>(size, 4));
  // Seeding with the index makes the bytes repeatable, so a test can rebuild the expected message
  // from index and size instead of keeping a copy.
  std::mt19937 random(index);
  for (auto& byte : message) byte = static_cast<std::uint8_t>(random());
  // Must follow the random fill, which would overwrite the index.
  std::memcpy(message.data(), &index, 4);
  return message;
}

TEST(ReliableChannel, DeliversEveryMessageOnceInOrderThroughABadLink) {
  LoopbackPair pair(Family::V4, kBadLink);
  ASSERT_TRUE(pair.connect());
  // Small messages, messages just around one slice, and several MiB, both ways.
  std::vector<std::size_t> sizes;
  // Sizes climb by 7 and wrap around, staying within 1 to 900: i = 128 gives 897, i = 129 gives 4.
  for (std::size_t i = 0; i < 300; ++i) sizes.push_back(1 + i * 7 % 900);
  for (std::size_t size : {kSliceSize - 1, kSliceSize, kSliceSize + 1, std::size_t{3} * 1024 * 1024,
                           std::size_t{5} * 1024 * 1024 + 17})
    sizes.push_back(size);
  // Everything is queued before the first step, so both directions are busy at once and the
  // channel has to hold all the messages within its memory limit.
  for (std::uint32_t i = 0; i < sizes.size(); ++i) {
    ASSERT_TRUE(pair.client.connection.send_message(0, numbered_message(i, sizes[i])));
    ASSERT_TRUE(pair.server.send_message(42, 0, numbered_message(i, sizes[i])));
  }
  std::vector<std::vector<std::uint8_t>> at_server, at_client;
  ASSERT_TRUE(pair.step_until(
      [&] {
        while (auto m = pair.server.receive_message(42, 0)) at_server.push_back(std::move(*m));
        while (auto m = pair.client.connection.receive_message(0))
          at_client.push_back(std::move(*m));
        // At least, not exactly: an extra delivery then ends the wait and shows up in the size
        // checks below.
        return at_server.size() >= sizes.size() && at_client.size() >= sizes.size();
      },
      120s));
  for (int i = 0; i < 50; ++i) pair.step(20ms);  // late duplicates must not deliver again
  EXPECT_FALSE(pair.server.receive_message(42, 0));
  EXPECT_FALSE(pair.client.connection.receive_message(0));
  ASSERT_EQ(at_server.size(), sizes.size());
  ASSERT_EQ(at_client.size(), sizes.size());
  for (std::uint32_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(at_server[i], numbered_message(i, sizes[i])) << "message " << i;
    EXPECT_EQ(at_client[i], numbered_message(i, sizes[i])) << "message " << i;
  }
  EXPECT_TRUE(pair.client.connection.is_connected());
  // Proves that the link really lost packets, so the complete delivery above was not won on a good
  // link.
  EXPECT_GT(pair.client.connection.stats().packet_loss, 0.05);
  // Acknowledgements of a lossy, reordered stream and full slices share each datagram.
  EXPECT_LE(pair.server_link->largest_sent(), kMaxPacketSize);
  EXPECT_LE(pair.client_link->largest_sent(), kMaxPacketSize);
}

TEST(UnreliableChannel, NeverDeliversDuplicatesOrOlderMessagesThroughABadLink) {
  LoopbackPair pair(Family::V4, kBadLink);
  ASSERT_TRUE(pair.connect());
  std::vector<std::uint32_t> received;
  for (std::uint32_t i = 0; i < 2000; ++i) {
    // Mostly small state updates, now and then one that needs slices.
    pair.client.connection.send_message(1, numbered_message(i, i % 50 == 0 ? 3000 : 40));
    pair.step();
    while (auto m = pair.server.receive_message(42, 1)) {
      std::uint32_t index;
      // The index has to come from the message itself, since lost messages leave gaps in the
      // numbering.
      std::memcpy(&index, m->data(), 4);
      EXPECT_EQ(*m, numbered_message(index, m->size()));
      received.push_back(index);
    }
  }
  EXPECT_TRUE(std::is_sorted(received.begin(), received.end(), std::less_equal<>()) &&
              std::adjacent_find(received.begin(), received.end()) == received.end());
  // About 75% survive a 20% loss plus reordering; far fewer would mean a fault.
  EXPECT_GT(received.size(), 1000u);
}

TEST(ReliableChannel, LargestMessageTheMemoryLimitAllowsIsDelivered) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.connect());
  // Each message is charged kMessageOverhead on top of its bytes, so this is the largest size that
  // still fits.
  const std::size_t limit = test_config().channels[2].memory_limit - kMessageOverhead;
  ASSERT_TRUE(pair.client.connection.send_message(2, numbered_message(1, limit)));
  std::optional<std::vector<std::uint8_t>> message;
  ASSERT_TRUE(
      pair.step_until([&] { return (message = pair.server.receive_message(42, 2)).has_value(); }));
  EXPECT_EQ(*message, numbered_message(1, limit));
}

TEST(ReliableChannel, PassingTheMemoryLimitDisconnectsBothEnds) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.connect());
  // Takes the connect event off the queue, so that the next event read is the disconnect.
  pair.server.next_event();
  const std::size_t limit = test_config().channels[2].memory_limit;
  EXPECT_TRUE(pair.client.connection.send_message(2, std::vector<std::uint8_t>(limit / 2)));
  // Nothing was stepped since the first half was queued, so it still counts, and the second half
  // plus its overhead passes the limit. A reliable channel may not drop a message, so the
  // connection ends instead.
  EXPECT_FALSE(pair.client.connection.send_message(2, std::vector<std::uint8_t>(limit / 2 + 1)));
  EXPECT_EQ(pair.client.connection.disconnect_reason(), DisconnectReason::ChannelMemoryLimit);
  pair.step();  // the client sends its notice
  pair.step();  // the server reads it
  auto event = pair.server.next_event();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->reason, DisconnectReason::DisconnectedByPeer);
}

TEST(UnreliableChannel, FullChannelDropsInsteadOfDisconnecting) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.connect());
  const std::size_t limit = test_config().channels[1].memory_limit - kMessageOverhead;
  EXPECT_TRUE(pair.client.connection.send_message(1, std::vector<std::uint8_t>(limit)));
  // The message before filled the channel exactly, overhead included, so even one byte is refused
  // and counted as dropped.
  EXPECT_FALSE(pair.client.connection.send_message(1, {1}));
  EXPECT_TRUE(pair.client.connection.is_connected());
  EXPECT_EQ(pair.client.connection.stats().messages_dropped, 1u);
}

TEST(Connection, UnknownChannelIsRefused) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.connect());
  EXPECT_FALSE(pair.client.connection.send_message(3, {1}));
  EXPECT_FALSE(pair.client.connection.receive_message(3));
  EXPECT_TRUE(pair.client.connection.is_connected());
}

TEST(Connection, EachUpdateSendsAtMostTheByteBudget) {
  ConnectionConfig config = test_config();
  config.bytes_per_tick = 64 * 1024;
  Connection connection(config);
  // Stands in for the handshake, so that the connection sends without a peer.
  connection.set_connected(0s);
  ASSERT_TRUE(connection.send_message(0, std::vector<std::uint8_t>(1024 * 1024)));
  std::size_t total = 0;
  for (int update = 0; update < 3; ++update) {
    std::size_t bytes = 0;
    connection.write_packets(Duration(update), 1, [&](auto datagram) {
      EXPECT_LE(datagram.size(), kMaxPacketSize);
      bytes += datagram.size();
    });
    EXPECT_LE(bytes, config.bytes_per_tick);
    // The queued 1 MiB far exceeds the 192 KiB that three updates may send, so the budget is what
    // stops each one, and it must stop less than one datagram short.
    EXPECT_GT(bytes, config.bytes_per_tick - kMaxPacketSize);
    total += bytes;
  }
  EXPECT_GT(total, 0u);
}

TEST(Connection, MeasuresRoundTripAndRates) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.connect());
  for (int i = 0; i < 1000; ++i) {
    pair.client.connection.send_message(0, std::vector<std::uint8_t>(500));
    pair.step(2ms);  // a packet sent in one step is acknowledged in the next, seen in the one after
    // Keeps the server's channel empty, so unread messages do not pile up against its memory
    // limit.
    while (pair.server.receive_message(42, 0)) {
    }
  }
  const ConnectionStats& stats = pair.client.connection.stats();
  EXPECT_NEAR(stats.rtt, 0.004, 0.001);
  // 500 bytes every 2 ms make 250,000 bytes per second before headers; the bound of 200,000 leaves
  // room for the averaging.
  EXPECT_GT(stats.bytes_sent_per_second, 500 * 400.0);
  EXPECT_GT(pair.server.connection(42)->stats().bytes_received_per_second, 500 * 400.0);
  EXPECT_LT(stats.packet_loss, 0.01);
}

}  // namespace
}  // namespace engine::net::test
