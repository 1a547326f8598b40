/*
 * Hands out queued messages slice by slice, and on the other end joins arriving slices and
 * delivers messages with rising ids. Nothing is resent: once its last slice is out, a message
 * leaves the sender's memory count. accept() does the joining, deliver() discards whatever the new
 * message overtakes, and receive() takes from the ready queue.
 */
#include "engine/net/unreliable_channel.hpp"

#include <algorithm>

namespace engine::net {

bool UnreliableSender::send(std::vector<std::uint8_t> message) {
  if (message.size() > memory_available()) {
    pool_.give(std::move(message));
    return false;
  }
  memory_used_ += message.size() + kMessageOverhead;
  queue_.push(std::move(message));
  return true;
}

std::optional<MessageUnit> UnreliableSender::next_unit() {
  if (queue_.empty()) return std::nullopt;
  const std::vector<std::uint8_t>& front = queue_.front();
  const std::uint32_t slice_count = slice_count_for(front.size());
  std::uint32_t slice = next_slice_;
  MessageUnit unit{
      config_.id, front_id_, slice, slice_count,
      slice_count == 1 ? std::span<const std::uint8_t>(front) : slice_of(front, slice)};
  // A 2500-byte message makes three slices, so next_slice_ runs 0, 1, 2 and the third call moves
  // on to the next id.
  if (++next_slice_ == slice_count) {
    // The caller writes the unit before asking for the next one; keep its bytes until then.
    memory_used_ -= front.size() + kMessageOverhead;
    pool_.give(std::move(sent_front_));
    // `unit` still views these bytes; they go to the pool when the following message's last slice
    // is handed out.
    sent_front_ = queue_.pop();
    ++front_id_;
    next_slice_ = 0;
  }
  return unit;
}

// Drains the count for the time passed, then adds this start: 600 after a quarter of a second
// becomes 600 - 256 + 1 = 345. A clock that steps back drains nothing.
bool UnreliableReceiver::start_message(Duration now) {
  double elapsed = std::chrono::duration<double>(now - unfinished_at_).count();
  unfinished_ = std::max(0.0, unfinished_ - std::max(0.0, elapsed) * kUnfinishedDrainPerSecond);
  unfinished_at_ = now;
  unfinished_ += 1.0;
  return unfinished_ <= kUnfinishedLimit;
}

void UnreliableReceiver::discard(IncomingMessages::iterator it) {
  memory_.discard(it->second);
  incoming_.erase(it, pool_);
}

Acceptance UnreliableReceiver::accept(const MessageUnit& unit, Duration now) {
  if (is_stale(unit.message_id)) return Acceptance::Kept;
  const std::size_t limit = config_.memory_limit;
  if (unit.slice_count == 1) {
    if (memory_.total() + unit.data.size() + kMessageOverhead > limit) return Acceptance::Dropped;
    memory_.hold(unit.data.size());
    std::vector<std::uint8_t> message = pool_.take();
    message.assign(unit.data.begin(), unit.data.end());
    deliver(unit.message_id, std::move(message));
    return Acceptance::Kept;
  }
  auto it = incoming_.find(unit.message_id);
  if (it == incoming_.end()) {
    const std::size_t claim = ReceiveMemory::claim(unit.slice_count);
    // Older unfinished messages make way for newer ones: they may never complete.
    while (memory_.total() + claim > limit && !incoming_.empty() &&
           incoming_.begin()->first < unit.message_id)
      discard(incoming_.begin());
    // With 5 and 9 unfinished, a slice of 7 can push out 5 but not 9; if that frees too little, it
    // is dropped.
    if (memory_.total() + claim > limit) return Acceptance::Dropped;
    // Asked only once there is room, so a dropped unit does not count as a start.
    if (!start_message(now)) return Acceptance::Churning;
    it = incoming_.start(unit.message_id, unit.slice_count, pool_);
    memory_.start(it->second);
  }
  if (!memory_.add(it->second, unit) || !it->second.complete()) return Acceptance::Kept;
  unfinished_ = std::max(0.0, unfinished_ - 1.0);
  std::vector<std::uint8_t> message = memory_.take(it->second);
  // Erased before deliver(), whose sweep up to this id would otherwise find the record and discard
  // it again.
  incoming_.erase(it, pool_);
  deliver(unit.message_id, std::move(message));
  return Acceptance::Kept;
}

void UnreliableReceiver::deliver(std::uint64_t id, std::vector<std::uint8_t> message) {
  delivered_any_ = true;
  last_delivered_ = id;
  ready_.push(std::move(message));
  // Older messages still being joined can no longer be delivered.
  while (!incoming_.empty() && incoming_.begin()->first <= id) discard(incoming_.begin());
}

bool UnreliableReceiver::receive(std::vector<std::uint8_t>& out) {
  return memory_.pop_ready(ready_, out, pool_);
}

}  // namespace engine::net
