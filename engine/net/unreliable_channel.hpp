#pragma once
// Unreliable delivery: a message arrives at most once, and never after a newer message of the
// same channel has been delivered; lost and late messages are gone.

#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "engine/net/config.hpp"
#include "engine/net/slices.hpp"

namespace engine::net {

class UnreliableSender {
 public:
  explicit UnreliableSender(const ChannelConfig& config) : config_(config) {}
  // False when the message was dropped because the channel is full.
  bool send(std::vector<std::uint8_t> message);
  std::optional<MessageUnit> next_unit();
  std::size_t memory_available() const { return config_.memory_limit - memory_used_; }

 private:
  struct Outgoing {
    std::vector<std::uint8_t> data;
    std::uint32_t slice_count = 1;
  };
  ChannelConfig config_;
  std::deque<Outgoing> queue_;  // ids front_id_ ...
  std::uint64_t front_id_ = 0;
  std::uint32_t next_slice_ = 0;          // of the front message
  std::vector<std::uint8_t> sent_front_;  // keeps the last handed-out slice's bytes alive
  std::size_t memory_used_ = 0;
};

class UnreliableReceiver {
 public:
  explicit UnreliableReceiver(const ChannelConfig& config) : config_(config) {}
  bool acceptable(const MessageUnit& unit) const {
    return is_well_formed(unit, config_.memory_limit);
  }
  // False when the unit was dropped at the memory limit.
  bool accept(const MessageUnit& unit);
  std::optional<std::vector<std::uint8_t>> receive();

 private:
  bool is_stale(std::uint64_t id) const { return delivered_any_ && id <= last_delivered_; }
  void deliver(std::uint64_t id, std::vector<std::uint8_t> message);

  ChannelConfig config_;
  bool delivered_any_ = false;
  std::uint64_t last_delivered_ = 0;
  std::map<std::uint64_t, IncomingMessage> incoming_;
  std::deque<std::vector<std::uint8_t>> ready_;
  std::size_t memory_used_ = 0;
};

}  // namespace engine::net
