#pragma once
// Cutting long messages into slices and joining them again.

#include <cstdint>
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

// What a receiver made of a unit.
enum class Acceptance {
  Kept,             // taken, or ignored as a duplicate or stale
  Dropped,          // an unreliable channel had no room for it
  OverMemoryLimit,  // a reliable channel would hold more than it may
  Churning,         // the peer starts messages much faster than it finishes them
};

// A message whose slices are arriving, in any order. It holds only the slices received, so a
// peer that announces a long message and sends little of it costs little.
class IncomingMessage {
 public:
  explicit IncomingMessage(std::uint32_t slice_count) : slice_count_(slice_count) {}
  // Stores a slice; repeated slices are ignored. False when it contradicts the earlier slices.
  bool add(const MessageUnit& unit);
  bool complete() const { return order_.size() == slice_count_; }
  // Bytes held: the slices received and the record of which have arrived.
  std::size_t memory() const {
    return data_.size() + received_.size() / 8 + order_.size() * sizeof(std::uint32_t);
  }
  // Announced bytes still to come, at least (the last slice may be as short as one byte).
  std::size_t unreceived() const;
  std::vector<std::uint8_t> take();

 private:
  std::uint32_t slice_count_;
  std::vector<bool> received_;        // by slice index, grown to the highest index seen
  std::vector<std::uint32_t> order_;  // slice indices in the order they arrived
  std::vector<std::uint8_t> data_;    // the slices in that order, each kSliceSize long
  std::size_t last_slice_size_ = 0;
  bool in_order_ = true;
};

}  // namespace engine::net
