#include <gtest/gtest.h>

#include "engine/net/reliable_channel.hpp"

namespace engine::net {
namespace {

using namespace std::chrono_literals;

const ChannelConfig kChannel{0, ChannelKind::ReliableOrdered, 100ms, 1 << 20};

std::vector<std::pair<std::uint64_t, std::uint32_t>> drain(ReliableSender& sender, Duration now) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> units;
  while (auto unit = sender.next_unit(now)) units.emplace_back(unit->message_id, unit->slice_index);
  return units;
}

TEST(ReliableSender, ResendsOnlyWhatIsUnacknowledgedAfterTheResendTime) {
  ReliableSender sender(kChannel);
  ASSERT_TRUE(sender.send({}));  // an empty message is a message too
  ASSERT_TRUE(sender.send(std::vector<std::uint8_t>(kSliceSize * 2 + 1)));  // three slices
  ASSERT_TRUE(sender.send({7}));
  EXPECT_EQ(drain(sender, 0ms).size(), 5u);
  EXPECT_TRUE(drain(sender, 99ms).empty());

  // The middle message completes while the first is still out; acknowledging it again, or a
  // slice of it, changes nothing.
  for (std::uint32_t slice = 0; slice < 3; ++slice) sender.acknowledge(1, slice);
  sender.acknowledge(1, 0);
  sender.acknowledge(2, 0);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> expected{{0, 0}};
  EXPECT_EQ(drain(sender, 100ms), expected);
  // Held from the oldest open message on, each message with its overhead.
  EXPECT_EQ(sender.memory_used(), kSliceSize * 2 + 2 + 3 * kMessageOverhead);

  sender.acknowledge(0, 0);
  EXPECT_EQ(sender.memory_used(), 0u);
  EXPECT_TRUE(drain(sender, 1s).empty());
}

TEST(ReliableSender, BacksOffResendsAndHoldsNewDataForAPeerThatNeverAcknowledges) {
  ReliableSender sender(kChannel);
  ASSERT_TRUE(sender.send(std::vector<std::uint8_t>(kChannel.memory_limit / 2)));
  std::size_t first_burst = drain(sender, 0ms).size();
  EXPECT_GE(sender.bytes_in_flight(), ReliableSender::kMinWindow);
  EXPECT_LT(sender.bytes_in_flight(), ReliableSender::kMinWindow + 2 * kSliceSize);

  // Each piece goes again after 100 ms, then 200, 400 and 800 ms apart, and never more often;
  // no new data goes while nothing is acknowledged.
  std::vector<int> resend_times;
  for (int ms = 1; ms <= 4000; ++ms) {
    std::size_t sent = drain(sender, std::chrono::milliseconds(ms)).size();
    if (sent == 0) continue;
    EXPECT_EQ(sent, first_burst) << "at " << ms << " ms";
    resend_times.push_back(ms);
  }
  EXPECT_EQ(resend_times, (std::vector<int>{100, 300, 700, 1500, 2300, 3100, 3900}));

  // Acknowledgements open the window again: new data flows, up to twice what was acknowledged
  // in the last second.
  for (std::uint32_t slice = 0; slice < first_burst; ++slice) sender.acknowledge(0, slice);
  EXPECT_EQ(sender.bytes_in_flight(), 0u);
  std::size_t next_burst = drain(sender, 4001ms).size();
  EXPECT_GT(next_burst, first_burst);
  EXPECT_LE(sender.bytes_in_flight(),
            2 * first_burst * (kSliceSize + kMaxUnitHeaderSize) + kSliceSize + kMaxUnitHeaderSize);
}

}  // namespace
}  // namespace engine::net
