#include "engine/net/slices.hpp"

#include <algorithm>
#include <cstring>

namespace engine::net {

std::uint32_t slice_count_for(std::size_t message_size) {
  if (message_size <= kSliceSize) return 1;
  return static_cast<std::uint32_t>((message_size + kSliceSize - 1) / kSliceSize);
}

std::span<const std::uint8_t> slice_of(std::span<const std::uint8_t> message, std::uint32_t index) {
  std::size_t begin = std::size_t{index} * kSliceSize;
  return message.subspan(begin, std::min(kSliceSize, message.size() - begin));
}

bool is_well_formed(const MessageUnit& unit, std::size_t memory_limit) {
  if (unit.slice_count == 1) return unit.data.size() <= std::min(kSliceSize, memory_limit);
  if (std::size_t{unit.slice_count - 1} * kSliceSize >= memory_limit) return false;
  bool last = unit.slice_index + 1 == unit.slice_count;
  return last ? !unit.data.empty() && unit.data.size() <= kSliceSize
              : unit.data.size() == kSliceSize;
}

IncomingMessage::IncomingMessage(std::uint32_t slice_count)
    : data_(std::size_t{slice_count} * kSliceSize), received_(slice_count, false) {}

bool IncomingMessage::add(const MessageUnit& unit) {
  if (unit.slice_count != received_.size()) return false;
  if (received_[unit.slice_index]) return true;
  received_[unit.slice_index] = true;
  ++received_count_;
  std::memcpy(data_.data() + std::size_t{unit.slice_index} * kSliceSize, unit.data.data(),
              unit.data.size());
  if (unit.slice_index + 1 == unit.slice_count) last_slice_size_ = unit.data.size();
  return true;
}

std::vector<std::uint8_t> IncomingMessage::take() {
  data_.resize((received_.size() - 1) * kSliceSize + last_slice_size_);
  return std::move(data_);
}

std::optional<std::vector<std::uint8_t>> pop_ready(std::deque<std::vector<std::uint8_t>>& ready,
                                                   std::size_t& memory_used) {
  if (ready.empty()) return std::nullopt;
  std::vector<std::uint8_t> message = std::move(ready.front());
  ready.pop_front();
  memory_used -= message.size();
  return message;
}

}  // namespace engine::net
