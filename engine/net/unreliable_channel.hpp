#pragma once
// Unreliable delivery: a message arrives at most once, and never after a newer message of the
// same channel has been delivered; lost and late messages are gone.

#include <optional>
#include <vector>

#include "engine/net/config.hpp"
#include "engine/net/receive_memory.hpp"
#include "engine/net/slices.hpp"

namespace engine::net {

class UnreliableSender {
 public:
  explicit UnreliableSender(const ChannelConfig& config)
      : config_(config), pool_(config.memory_limit) {}
  // An empty buffer with the storage of a message sent earlier, for the next one.
  std::vector<std::uint8_t> take_buffer() { return pool_.take(); }
  // False when the message was dropped because the channel is full.
  bool send(std::vector<std::uint8_t> message);
  std::optional<MessageUnit> next_unit();
  // The longest message send() takes now.
  std::size_t memory_available() const {
    std::size_t free = config_.memory_limit - memory_used_;
    return free > kMessageOverhead ? free - kMessageOverhead : 0;
  }

 private:
  ChannelConfig config_;
  MessageQueue queue_;  // ids front_id_ ...
  std::uint64_t front_id_ = 0;
  std::uint32_t next_slice_ = 0;          // of the front message
  std::vector<std::uint8_t> sent_front_;  // keeps the last handed-out slice's bytes alive
  std::size_t memory_used_ = 0;
  BufferPool pool_;
};

class UnreliableReceiver {
 public:
  explicit UnreliableReceiver(const ChannelConfig& config)
      : config_(config), pool_(config.memory_limit) {}
  bool acceptable(const MessageUnit& unit) const {
    return is_well_formed(unit, config_.memory_limit);
  }
  // Dropped when there was no room for the unit; Churning when the peer starts sliced messages
  // much faster than it finishes them (the connection ends).
  Acceptance accept(const MessageUnit& unit, Duration now);
  // Moves the oldest delivered message into `out`, whose storage serves later messages.
  bool receive(std::vector<std::uint8_t>& out);
  const ReceiveMemory& memory() const { return memory_; }

  // Sliced messages started and not finished are counted, and the count drains by this much a
  // second: honest loss leaves some unfinished, a peer that only starts messages (each start
  // costs a record here) runs the count past kUnfinishedLimit within a fraction of a second.
  static constexpr double kUnfinishedDrainPerSecond = 1024.0;
  static constexpr double kUnfinishedLimit = 1024.0;

 private:
  bool is_stale(std::uint64_t id) const { return delivered_any_ && id <= last_delivered_; }
  bool start_message(Duration now);
  void discard(IncomingMessages::iterator it);
  // Delivers a message whose memory is held already.
  void deliver(std::uint64_t id, std::vector<std::uint8_t> message);

  ChannelConfig config_;
  bool delivered_any_ = false;
  std::uint64_t last_delivered_ = 0;
  IncomingMessages incoming_;
  MessageQueue ready_;
  ReceiveMemory memory_;
  BufferPool pool_;
  double unfinished_ = 0.0;
  Duration unfinished_at_{};
};

}  // namespace engine::net
