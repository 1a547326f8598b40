#include <gtest/gtest.h>

#include "engine/net/unreliable_channel.hpp"

#include <vector>

namespace engine::net {
namespace {

const ChannelConfig kChannel{1, ChannelKind::Unreliable, std::chrono::milliseconds(0),
                             4 * kSliceSize};

MessageUnit slice(std::uint64_t id, std::uint32_t index, const std::vector<std::uint8_t>& data) {
  return MessageUnit{1, id, index, 3, std::span<const std::uint8_t>(data)};
}

TEST(UnreliableReceiver, NewerMessagesDisplaceUnfinishedOldOnes) {
  UnreliableReceiver receiver(kChannel);
  const std::vector<std::uint8_t> full(kSliceSize, 1), last(10, 2);
  // Message 0 never completes; message 1 needs its room.
  ASSERT_EQ(receiver.accept(slice(0, 0, full), Duration{}), Acceptance::Kept);
  ASSERT_EQ(receiver.accept(slice(1, 0, full), Duration{}), Acceptance::Kept);
  ASSERT_EQ(receiver.accept(slice(1, 1, full), Duration{}), Acceptance::Kept);
  ASSERT_EQ(receiver.accept(slice(1, 2, last), Duration{}), Acceptance::Kept);
  std::vector<std::uint8_t> message;
  ASSERT_TRUE(receiver.receive(message));
  EXPECT_EQ(message.size(), 2 * kSliceSize + 10);
  // The rest of message 0 is stale now, and so is a repeat of message 1.
  EXPECT_EQ(receiver.accept(slice(0, 1, full), Duration{}), Acceptance::Kept);
  EXPECT_EQ(receiver.accept(slice(0, 2, last), Duration{}), Acceptance::Kept);
  EXPECT_EQ(
      receiver.accept(MessageUnit{1, 1, 0, 1, std::span<const std::uint8_t>(last)}, Duration{}),
      Acceptance::Kept);
  EXPECT_FALSE(receiver.receive(message));
}

// Slices arriving in any order join to the message sent, also when the receiver reuses the
// records and buffers of earlier messages (one receiver takes every case in turn).
TEST(UnreliableReceiver, JoinsSlicesInAnyOrderIntoReusedBuffers) {
  const ChannelConfig channel{1, ChannelKind::Unreliable, std::chrono::milliseconds(0),
                              16 * kSliceSize};
  UnreliableReceiver receiver(channel);
  const std::vector<std::vector<std::uint32_t>> orders = {
      {0, 1, 2, 3}, {3, 2, 1, 0}, {1, 0, 3, 2}, {2, 0, 3, 1}, {3, 0, 1, 2}, {1, 2, 3, 0},
  };
  std::vector<std::uint8_t> received;
  std::uint64_t id = 0;
  for (const auto& order : orders) {
    // Slice i is filled with id * 4 + i; the last one is short.
    std::vector<std::uint8_t> sent;
    for (std::uint32_t i = 0; i < 4; ++i)
      sent.insert(sent.end(), i == 3 ? 7 : kSliceSize, static_cast<std::uint8_t>(id * 4 + i));
    for (std::uint32_t index : order) {
      const MessageUnit unit{1, id, index, 4, slice_of(sent, index)};
      ASSERT_EQ(receiver.accept(unit, Duration{}), Acceptance::Kept);
    }
    ASSERT_TRUE(receiver.receive(received)) << id;
    EXPECT_EQ(received, sent) << id;
    ++id;
  }
  EXPECT_EQ(receiver.memory().held(), 0u);
}

}  // namespace
}  // namespace engine::net
