#pragma once
// Cutting long messages into slices and joining them again.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "engine/net/message_unit.hpp"
#include "engine/net/timing.hpp"

namespace engine::net {

std::uint32_t slice_count_for(std::size_t message_size);
std::span<const std::uint8_t> slice_of(std::span<const std::uint8_t> message, std::uint32_t index);

// Whether a received unit has a shape an honest sender produces for a channel with this limit.
bool is_well_formed(const MessageUnit& unit, std::size_t memory_limit);

// A message whose slices are arriving, in any order.
class IncomingMessage {
 public:
  explicit IncomingMessage(std::uint32_t slice_count);
  // Stores a slice; repeated slices are ignored. False when it contradicts the earlier slices.
  bool add(const MessageUnit& unit);
  bool complete() const { return received_count_ == received_.size(); }
  std::size_t memory() const { return data_.size(); }
  std::vector<std::uint8_t> take();

 private:
  std::vector<std::uint8_t> data_;
  std::vector<bool> received_;
  std::uint32_t received_count_ = 0;
  std::size_t last_slice_size_ = 0;
};

// Takes the oldest delivered message off `ready`, and its bytes off the channel's `memory_used`.
std::optional<std::vector<std::uint8_t>> pop_ready(std::deque<std::vector<std::uint8_t>>& ready,
                                                   std::size_t& memory_used);

}  // namespace engine::net
