/*
 * Checks that the queue hands items from one thread to another in order, and that a full queue
 * refuses new ones without losing any.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/audio/spsc_queue.hpp"

namespace {

TEST(SpscQueue, DeliversEveryItemOnceAndInOrderAcrossThreads) {
  engine::audio::SpscQueue<uint64_t> queue(64);
  constexpr uint64_t kCount = 2'000'000;
  std::thread producer([&] {
    for (uint64_t i = 0; i < kCount;) {
      // A refused push leaves i as it is, so the same number is tried again.
      if (queue.push(i)) ++i;
    }
  });
  uint64_t expected = 0;
  while (expected < kCount) {
    if (auto item = queue.pop()) {
      ASSERT_EQ(*item, expected);
      ++expected;
    }
  }
  producer.join();
  EXPECT_FALSE(queue.pop());
}

TEST(SpscQueue, RefusesWhenFullAndKeepsWhatItHolds) {
  engine::audio::SpscQueue<int> queue(4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(queue.push(i));
  EXPECT_FALSE(queue.push(4));
  EXPECT_EQ(queue.pop(), 0);
  // The pop made room for one more, leaving 1 to 4 queued.
  EXPECT_TRUE(queue.push(4));
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(queue.pop(), i);
  EXPECT_FALSE(queue.pop());
}

}  // namespace
