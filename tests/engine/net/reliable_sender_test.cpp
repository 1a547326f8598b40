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
  EXPECT_EQ(sender.memory_used(), kSliceSize * 2 + 2);  // held from the oldest open message on

  sender.acknowledge(0, 0);
  EXPECT_EQ(sender.memory_used(), 0u);
  EXPECT_TRUE(drain(sender, 1s).empty());
}

}  // namespace
}  // namespace engine::net
