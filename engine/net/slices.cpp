/*
 * Cuts messages into slices of kSliceSize bytes and puts received slices together again. Slices
 * are stored in arrival order, in equal slots, and sorted in place only when the complete message
 * is taken. Finished messages give their storage to a buffer pool and their map nodes to a spare
 * store, for later messages to reuse.
 */
#include "engine/net/slices.hpp"

#include <algorithm>

#include "engine/net/config.hpp"

namespace engine::net {

// Rounds up: with 1000-byte slices, 2001 bytes give 3000 / 1000 = 3. An empty message still takes
// one slice, so that it can be sent.
std::uint32_t slice_count_for(std::size_t message_size) {
  if (message_size <= kSliceSize) return 1;
  return static_cast<std::uint32_t>((message_size + kSliceSize - 1) / kSliceSize);
}

// The index must be below slice_count_for(message.size()), or the subtraction wraps around.
std::span<const std::uint8_t> slice_of(std::span<const std::uint8_t> message, std::uint32_t index) {
  std::size_t begin = std::size_t{index} * kSliceSize;
  return message.subspan(begin, std::min(kSliceSize, message.size() - begin));
}

bool is_well_formed(const MessageUnit& unit, std::size_t memory_limit) {
  if (unit.slice_count == 1)
    return unit.data.size() <= kSliceSize && unit.data.size() + kMessageOverhead <= memory_limit;
  // The shortest message with this many slices must fit.
  if (std::size_t{unit.slice_count - 1} * kSliceSize + 1 + kMessageOverhead > memory_limit)
    return false;
  bool last = unit.slice_index + 1 == unit.slice_count;
  return last ? !unit.data.empty() && unit.data.size() <= kSliceSize
              : unit.data.size() == kSliceSize;
}

// False means the slice count contradicts the first one seen. A duplicate returns true and changes
// nothing.
bool IncomingMessage::add(const MessageUnit& unit) {
  if (unit.slice_count != slice_count_) return false;
  const std::uint32_t index = unit.slice_index;
  if (index < received_.size() && received_[index]) return true;
  if (index >= received_.size()) received_.resize(index + 1);
  received_[index] = true;
  // Strictly rising indices mean a complete message already lies in order, and take() can skip
  // sorting.
  in_order_ = in_order_ && (order_.empty() || index > order_.back());
  order_.push_back(index);
  data_.insert(data_.end(), unit.data.begin(), unit.data.end());
  data_.resize(order_.size() * kSliceSize);  // only the last slice is short
  if (index + 1 == slice_count_) last_slice_size_ = unit.data.size();
  return true;
}

// The least that can still come, as a missing last slice may be a single byte. With 1000-byte
// slices and one of three received: 2 * 1000 - 999 = 1001.
std::size_t IncomingMessage::unreceived() const {
  std::size_t missing = slice_count_ - order_.size();
  bool last_missing = received_.size() < slice_count_ || !received_[slice_count_ - 1];
  return missing * kSliceSize - (last_missing ? kSliceSize - 1 : 0);
}

void IncomingMessage::restart(std::uint32_t slice_count, std::vector<std::uint8_t> storage) {
  slice_count_ = slice_count;
  received_.clear();
  order_.clear();
  data_ = std::move(storage);
  data_.clear();
  last_slice_size_ = 0;
  in_order_ = true;
}

// Call only when every slice has arrived, since the sort needs each index exactly once.
std::vector<std::uint8_t> IncomingMessage::take() {
  const std::size_t size = (std::size_t{slice_count_} - 1) * kSliceSize + last_slice_size_;
  if (!in_order_) {
    // Every slot holds one slice, each kSliceSize long: swap each slice into its own slot.
    for (std::size_t slot = 0; slot < order_.size(); ++slot) {
      // Each swap puts one slice in its final slot. Order {2, 0, 1} becomes {1, 0, 2}, then {0, 1,
      // 2}.
      while (order_[slot] != slot) {
        const std::size_t target = order_[slot];
        std::swap_ranges(data_.begin() + std::ptrdiff_t(slot * kSliceSize),
                         data_.begin() + std::ptrdiff_t((slot + 1) * kSliceSize),
                         data_.begin() + std::ptrdiff_t(target * kSliceSize));
        std::swap(order_[slot], order_[target]);
      }
    }
    in_order_ = true;
  }
  // Cuts off the padding after a short last slice.
  data_.resize(size);
  return std::move(data_);
}

// The id must not be present yet. A spare node's key can be changed because the node is outside
// the map.
IncomingMessages::iterator IncomingMessages::start(std::uint64_t id, std::uint32_t slice_count,
                                                   BufferPool& pool) {
  auto node = spare_.take();
  if (node.empty()) return messages_.emplace(id, IncomingMessage(slice_count, pool.take())).first;
  node.key() = id;
  node.mapped().restart(slice_count, pool.take());
  return messages_.insert(std::move(node)).position;
}

// The storage is released before the node is set aside, so the pool can lend it to any message.
IncomingMessages::iterator IncomingMessages::erase(iterator it, BufferPool& pool) {
  pool.give(it->second.release_storage());
  return spare_.erase(messages_, it);
}

}  // namespace engine::net
