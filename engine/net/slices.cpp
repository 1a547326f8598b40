#include "engine/net/slices.hpp"

#include <algorithm>
#include <cstring>

#include "engine/net/config.hpp"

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
  if (unit.slice_count == 1)
    return unit.data.size() <= kSliceSize && unit.data.size() + kMessageOverhead <= memory_limit;
  // The shortest message with this many slices must fit.
  if (std::size_t{unit.slice_count - 1} * kSliceSize + 1 + kMessageOverhead > memory_limit)
    return false;
  bool last = unit.slice_index + 1 == unit.slice_count;
  return last ? !unit.data.empty() && unit.data.size() <= kSliceSize
              : unit.data.size() == kSliceSize;
}

bool IncomingMessage::add(const MessageUnit& unit) {
  if (unit.slice_count != slice_count_) return false;
  const std::uint32_t index = unit.slice_index;
  if (index < received_.size() && received_[index]) return true;
  if (index >= received_.size()) received_.resize(index + 1);
  received_[index] = true;
  in_order_ = in_order_ && (order_.empty() || index > order_.back());
  order_.push_back(index);
  data_.insert(data_.end(), unit.data.begin(), unit.data.end());
  data_.resize(order_.size() * kSliceSize);  // only the last slice is short
  if (index + 1 == slice_count_) last_slice_size_ = unit.data.size();
  return true;
}

std::size_t IncomingMessage::unreceived() const {
  std::size_t missing = slice_count_ - order_.size();
  bool last_missing = received_.size() < slice_count_ || !received_[slice_count_ - 1];
  return missing * kSliceSize - (last_missing ? kSliceSize - 1 : 0);
}

std::vector<std::uint8_t> IncomingMessage::take() {
  const std::size_t size = (std::size_t{slice_count_} - 1) * kSliceSize + last_slice_size_;
  if (in_order_) {
    data_.resize(size);
    return std::move(data_);
  }
  std::vector<std::uint8_t> message(size);
  for (std::size_t slot = 0; slot < order_.size(); ++slot) {
    std::size_t begin = std::size_t{order_[slot]} * kSliceSize;
    std::memcpy(message.data() + begin, data_.data() + slot * kSliceSize,
                std::min(kSliceSize, size - begin));
  }
  return message;
}

}  // namespace engine::net
