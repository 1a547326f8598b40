#pragma once
// Cutting long messages into slices and joining them again.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "engine/net/buffer_pool.hpp"
#include "engine/net/message_unit.hpp"
#include "engine/net/spare_nodes.hpp"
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
  // The slices go into `storage` (cleared), whose capacity is used before any is added.
  explicit IncomingMessage(std::uint32_t slice_count, std::vector<std::uint8_t> storage = {})
      : slice_count_(slice_count), data_(std::move(storage)) {
    data_.clear();
  }
  // Starts over as a new message, keeping the storage of its records; the slices go into
  // `storage` (cleared).
  void restart(std::uint32_t slice_count, std::vector<std::uint8_t> storage);
  // Hands out the storage of the slices; the message must not be used again before a restart.
  std::vector<std::uint8_t> release_storage() { return std::move(data_); }
  // Stores a slice; repeated slices are ignored. False when it contradicts the earlier slices.
  bool add(const MessageUnit& unit);
  bool complete() const { return order_.size() == slice_count_; }
  // Bytes held: the slices received and the record of which have arrived.
  std::size_t memory() const {
    return data_.size() + received_.size() / 8 + order_.size() * sizeof(std::uint32_t);
  }
  // Announced bytes still to come, at least (the last slice may be as short as one byte).
  std::size_t unreceived() const;
  // The whole message, once complete; joined in place, so it needs no more memory.
  std::vector<std::uint8_t> take();

 private:
  std::uint32_t slice_count_;
  std::vector<bool> received_;        // by slice index, grown to the highest index seen
  std::vector<std::uint32_t> order_;  // slice indices in the order they arrived
  std::vector<std::uint8_t> data_;    // the slices in that order, each kSliceSize long
  std::size_t last_slice_size_ = 0;
  bool in_order_ = true;
};

// The messages a channel is joining, by id. The records of finished messages are kept for the
// next ones and their slices' storage goes back to the channel's pool, so a steady stream of
// sliced messages allocates nothing.
class IncomingMessages {
 public:
  using Map = std::map<std::uint64_t, IncomingMessage>;
  using iterator = Map::iterator;

  iterator find(std::uint64_t id) { return messages_.find(id); }
  iterator begin() { return messages_.begin(); }
  iterator end() { return messages_.end(); }
  bool empty() const { return messages_.empty(); }
  bool contains(std::uint64_t id) const { return messages_.contains(id); }

  // Starts joining message `id`, which must not be here yet.
  iterator start(std::uint64_t id, std::uint32_t slice_count, BufferPool& pool);
  // Forgets a message (taken, or given up); returns the one after it.
  iterator erase(iterator it, BufferPool& pool);

 private:
  static constexpr std::size_t kSpareRecords = 4;
  Map messages_;
  SpareNodes<Map, kSpareRecords> spare_;
};

}  // namespace engine::net
