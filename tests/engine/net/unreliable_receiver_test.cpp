#include <gtest/gtest.h>

#include "engine/net/unreliable_channel.hpp"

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
  auto message = receiver.receive();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->size(), 2 * kSliceSize + 10);
  // The rest of message 0 is stale now, and so is a repeat of message 1.
  EXPECT_EQ(receiver.accept(slice(0, 1, full), Duration{}), Acceptance::Kept);
  EXPECT_EQ(receiver.accept(slice(0, 2, last), Duration{}), Acceptance::Kept);
  EXPECT_EQ(
      receiver.accept(MessageUnit{1, 1, 0, 1, std::span<const std::uint8_t>(last)}, Duration{}),
      Acceptance::Kept);
  EXPECT_FALSE(receiver.receive());
}

}  // namespace
}  // namespace engine::net
