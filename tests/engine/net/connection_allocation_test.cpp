// A client end with the same traffic every update (receiving a sliced state delta on the
// unreliable channel and a short line on a reliable one, sending its own state on the
// unreliable one) allocates nothing once it has seen it: not for datagrams, acknowledgements,
// joining slices, handing the messages out, or queueing its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/engine/net/loopback_pair.hpp"
#include "tests/support/allocation_counter/allocation_counter.hpp"

namespace engine::net::test {
namespace {

TEST(ConnectionAllocations, NoneForTheSameTrafficEveryUpdate) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.connect());
  const std::vector<std::uint8_t> delta(35'000, 7), line(60, 3);
  std::vector<std::uint8_t> received;
  long allocations = 0;
  for (int update = 0; update < 300; ++update) {
    ASSERT_TRUE(pair.server.send_message(42, 1, delta));
    ASSERT_TRUE(pair.server.send_message(42, 0, line));
    pair.server.send_packets(pair.now);

    const bool counted = update >= 100;
    if (counted) ::test::start_counting_allocations();
    pair.client.transport.update(pair.now, pair.client.connection);
    int deltas = 0, lines = 0;
    while (pair.client.connection.receive_message(1, received)) deltas += received == delta;
    while (pair.client.connection.receive_message(0, received)) lines += received == line;
    std::vector<std::uint8_t> own = pair.client.connection.take_message_buffer(1);
    own.assign(40, static_cast<std::uint8_t>(update));
    ASSERT_TRUE(pair.client.connection.send_message(1, std::move(own)));
    pair.client.transport.send_packets(pair.now, pair.client.connection);
    if (counted) allocations += ::test::stop_counting_allocations();

    ASSERT_EQ(deltas, 1) << update;
    ASSERT_EQ(lines, 1) << update;
    pair.server.update(pair.now);
    auto state = pair.server.receive_message(42, 1);
    ASSERT_TRUE(state) << update;
    EXPECT_EQ(state->at(0), static_cast<std::uint8_t>(update));
    pair.now += std::chrono::milliseconds(16);
  }
  EXPECT_EQ(allocations, 0);
}

}  // namespace
}  // namespace engine::net::test
