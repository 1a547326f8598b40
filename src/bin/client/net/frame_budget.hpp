#pragma once
// The work the server's reliable messages may cause in one frame: at most kMaxSpawnsPerFrame
// spawns, and once kMinMessagesPerFrame messages (or snapshot entries) are done, no more after
// kReliableBudgetMicroseconds. What is left waits, in the order it came, for the next frames, so
// a snapshot or a flood of spawns never holds one frame for long.

#include <chrono>
#include <cstddef>

#include "src/bin/client/net/limits.hpp"

namespace client::net {

class FrameBudget {
 public:
  using Clock = std::chrono::steady_clock;
  explicit FrameBudget(Clock::time_point start = Clock::now())
      : deadline_(start + std::chrono::microseconds(kReliableBudgetMicroseconds)) {}

  void spend_message() { ++messages_; }
  void spend_spawn() { ++spawns_; }
  bool spent() const {
    return spawns_ >= kMaxSpawnsPerFrame ||
           (messages_ >= kMinMessagesPerFrame && Clock::now() >= deadline_);
  }

 private:
  Clock::time_point deadline_;
  std::size_t messages_ = 0;
  std::size_t spawns_ = 0;
};

}  // namespace client::net
