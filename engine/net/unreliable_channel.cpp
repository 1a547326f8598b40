#include "engine/net/unreliable_channel.hpp"

namespace engine::net {

bool UnreliableSender::send(std::vector<std::uint8_t> message) {
  if (message.size() > memory_available()) return false;
  memory_used_ += message.size();
  std::uint32_t slices = slice_count_for(message.size());
  queue_.push_back({std::move(message), slices});
  return true;
}

std::optional<MessageUnit> UnreliableSender::next_unit() {
  if (queue_.empty()) return std::nullopt;
  Outgoing& front = queue_.front();
  std::uint32_t slice = next_slice_;
  MessageUnit unit{config_.id, front_id_, slice, front.slice_count,
                   front.slice_count == 1 ? std::span<const std::uint8_t>(front.data)
                                          : slice_of(front.data, slice)};
  if (++next_slice_ == front.slice_count) {
    // The caller writes the unit before asking for the next one; keep its bytes until then.
    memory_used_ -= front.data.size();
    sent_front_ = std::move(front.data);
    queue_.pop_front();
    ++front_id_;
    next_slice_ = 0;
  }
  return unit;
}

bool UnreliableReceiver::accept(const MessageUnit& unit) {
  if (is_stale(unit.message_id)) return true;
  if (unit.slice_count == 1) {
    if (memory_used_ + unit.data.size() > config_.memory_limit) return false;
    deliver(unit.message_id, {unit.data.begin(), unit.data.end()});
    return true;
  }
  auto it = incoming_.find(unit.message_id);
  if (it == incoming_.end()) {
    std::size_t size = std::size_t{unit.slice_count} * kSliceSize;
    // Older unfinished messages make way for newer ones: they may never complete.
    while (memory_used_ + size > config_.memory_limit && !incoming_.empty() &&
           incoming_.begin()->first < unit.message_id) {
      memory_used_ -= incoming_.begin()->second.memory();
      incoming_.erase(incoming_.begin());
    }
    if (memory_used_ + size > config_.memory_limit) return false;
    it = incoming_.emplace(unit.message_id, IncomingMessage(unit.slice_count)).first;
    memory_used_ += size;
  }
  if (!it->second.add(unit) || !it->second.complete()) return true;
  memory_used_ -= it->second.memory();
  std::vector<std::uint8_t> message = it->second.take();
  incoming_.erase(it);
  deliver(unit.message_id, std::move(message));
  return true;
}

void UnreliableReceiver::deliver(std::uint64_t id, std::vector<std::uint8_t> message) {
  delivered_any_ = true;
  last_delivered_ = id;
  memory_used_ += message.size();
  ready_.push_back(std::move(message));
  // Older messages still being joined can no longer be delivered.
  for (auto it = incoming_.begin(); it != incoming_.end() && it->first <= id;) {
    memory_used_ -= it->second.memory();
    it = incoming_.erase(it);
  }
}

std::optional<std::vector<std::uint8_t>> UnreliableReceiver::receive() {
  return pop_ready(ready_, memory_used_);
}

}  // namespace engine::net
