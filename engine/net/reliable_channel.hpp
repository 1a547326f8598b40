#pragma once
// Reliable ordered delivery: every message arrives once, in the order it was sent. Pieces are
// resent until acknowledged; the receiver holds back messages until their predecessors arrive.

#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "engine/net/config.hpp"
#include "engine/net/slices.hpp"

namespace engine::net {

class ReliableSender {
 public:
  explicit ReliableSender(const ChannelConfig& config) : config_(config) {}
  // False when the message would take the channel past its memory limit.
  bool send(std::vector<std::uint8_t> message);
  // The next piece to send at `now` (a due resend first, then new data), marked as sent.
  std::optional<MessageUnit> next_unit(Duration now);
  void acknowledge(std::uint64_t message_id, std::uint32_t slice_index);
  // Bytes of the messages from the oldest unacknowledged one to the newest.
  std::size_t memory_used() const { return memory_used_; }
  std::size_t memory_available() const { return config_.memory_limit - memory_used_; }

 private:
  static constexpr std::int64_t kNeverSent = -1;
  static constexpr std::int64_t kAcknowledged = -2;
  struct Outgoing {
    std::vector<std::uint8_t> data;
    std::size_t size = 0;
    std::uint32_t slice_count = 1;
    std::uint32_t acknowledged = 0;
    std::vector<std::int64_t> slice_sent_at;  // nanoseconds, or one of the markers above
    // Once complete, the data and the per-slice times are released.
    bool complete() const { return acknowledged == slice_count; }
  };
  struct InFlight {
    std::uint64_t message_id;
    std::uint32_t slice_index;
    std::int64_t sent_at;
  };
  Outgoing* find(std::uint64_t message_id);
  MessageUnit unit_of(std::uint64_t message_id, std::uint32_t slice_index, Outgoing& message);

  ChannelConfig config_;
  std::deque<Outgoing> messages_;  // ids first_id_ ...
  std::uint64_t first_id_ = 0;
  std::uint64_t next_unsent_id_ = 0;
  std::uint32_t next_unsent_slice_ = 0;
  std::deque<InFlight> in_flight_;  // in the order sent, so also the order resends fall due
  std::size_t memory_used_ = 0;
};

class ReliableReceiver {
 public:
  explicit ReliableReceiver(const ChannelConfig& config) : config_(config) {}
  // Whether the unit can be taken; a packet with a unit that cannot is dropped unacknowledged.
  bool acceptable(const MessageUnit& unit) const;
  // False when the channel holds more than it may (the connection ends).
  bool accept(const MessageUnit& unit);
  std::optional<std::vector<std::uint8_t>> receive();

 private:
  void deliver_ready();

  ChannelConfig config_;
  std::uint64_t next_id_ = 0;
  std::map<std::uint64_t, IncomingMessage> incoming_;
  std::map<std::uint64_t, std::vector<std::uint8_t>> whole_;  // complete but early
  std::deque<std::vector<std::uint8_t>> ready_;
  std::size_t memory_used_ = 0;
};

}  // namespace engine::net
