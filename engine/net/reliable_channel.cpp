/*
 * Delivers a channel's messages whole and in order although packets may be lost. The sender queues
 * messages under consecutive ids, and next_unit hands out one piece at a time, overdue resends
 * before new data. acknowledge retires pieces, which frees memory and sets the size of the send
 * window. On the other side, accept joins slices, parks early messages in whole_ and moves
 * messages to ready_ in id order, where receive picks them up.
 */
#include "engine/net/reliable_channel.hpp"

#include <algorithm>
#include <numeric>

namespace engine::net {
namespace {

// How far ahead of the next expected message a receiver takes messages. A sender within its
// memory limit stays inside this window unless it sends many tiny messages; those simply wait.
constexpr std::uint64_t kReceiveWindow = 1u << 20;
constexpr std::int64_t kTenth = std::chrono::nanoseconds(100ms).count();

}  // namespace

bool ReliableSender::send(std::vector<std::uint8_t> message) {
  if (message.size() > memory_available()) {
    pool_.give(std::move(message));
    return false;
  }
  Outgoing outgoing;
  // Kept apart from the data because the buffer is given away on completion, while memory_used_ is
  // reduced only when the message leaves the queue.
  outgoing.size = message.size();
  outgoing.slice_count = slice_count_for(message.size());
  outgoing.slice_sent_at.assign(outgoing.slice_count, kNeverSent);
  outgoing.data = std::move(message);
  memory_used_ += outgoing.size + kMessageOverhead;
  messages_.push_back(std::move(outgoing));
  return true;
}

// Ids are consecutive, so the distance from first_id_ is the index: with first_id_ 40, id 42 is
// messages_[2]. Retired and unqueued ids give null.
ReliableSender::Outgoing* ReliableSender::find(std::uint64_t message_id) {
  if (message_id < first_id_ || message_id - first_id_ >= messages_.size()) return nullptr;
  return &messages_[message_id - first_id_];
}

MessageUnit ReliableSender::unit_of(std::uint64_t message_id, std::uint32_t slice_index,
                                    Outgoing& message) {
  return MessageUnit{config_.id, message_id, slice_index, message.slice_count,
                     message.slice_count == 1 ? std::span<const std::uint8_t>(message.data)
                                              : slice_of(message.data, slice_index)};
}

// The entry's sent_at must equal the slice's slice_sent_at, or next_unit will discard it as stale.
// The acknowledgement count is stored so that a later resend can tell whether anything got through
// meanwhile.
void ReliableSender::track(std::uint64_t message_id, std::uint32_t slice_index,
                           std::uint32_t backoff, std::int64_t now_ns) {
  std::int64_t resend_ns = std::chrono::nanoseconds(config_.resend_time).count() * backoff;
  in_flight_.push(
      {now_ns + resend_ns, message_id, slice_index, backoff, now_ns, pieces_acknowledged_});
}

// Allows twice the bytes acknowledged over about the last second, but at least kMinWindow. The
// ring has one slot per tenth of a second, and slots entered since the last call are cleared
// first: going from tenth 12 to 15 clears slots 3, 4 and 5.
std::size_t ReliableSender::window(std::int64_t now_ns) {
  std::int64_t tenth = now_ns / kTenth;
  for (std::int64_t t = newest_tenth_ + 1; t <= std::min(tenth, newest_tenth_ + 10); ++t)
    acknowledged_by_tenth_[static_cast<std::size_t>(t % 10)] = 0;
  newest_tenth_ = std::max(newest_tenth_, tenth);
  acknowledged_by_tenth_[static_cast<std::size_t>(newest_tenth_ % 10)] += acknowledged_uncounted_;
  acknowledged_uncounted_ = 0;
  std::size_t last_second =
      std::accumulate(acknowledged_by_tenth_.begin(), acknowledged_by_tenth_.end(), std::size_t{0});
  return std::max(kMinWindow, 2 * last_second);
}

std::optional<MessageUnit> ReliableSender::next_unit(Duration now) {
  const std::int64_t now_ns = now.count();
  while (!in_flight_.empty() && in_flight_.top().due <= now_ns) {
    InFlight entry = in_flight_.top();
    in_flight_.pop();
    Outgoing* message = find(entry.message_id);
    // Entries are not removed from in_flight_ on acknowledgement, so outdated ones are skipped
    // here. complete() must be tested first, since a complete message has no slice_sent_at left to
    // index.
    if (!message || message->complete() ||
        message->slice_sent_at[entry.slice_index] != entry.sent_at)
      continue;
    message->slice_sent_at[entry.slice_index] = now_ns;
    bool silence = pieces_acknowledged_ == entry.acknowledged_before;
    // The wait doubles only while nothing at all is acknowledged: with a resend time of 100 ms it
    // goes 100, 200, 400 ms, up to kMaxBackoff. Any acknowledgement since the last send resets it
    // to 100 ms.
    track(entry.message_id, entry.slice_index,
          silence ? std::min(2 * entry.backoff, kMaxBackoff) : 1, now_ns);
    return unit_of(entry.message_id, entry.slice_index, *message);
  }
  Outgoing* message = find(next_unsent_id_);
  // Only new data is held back by the window; resends returned above were counted in
  // bytes_in_flight_ at their first sending.
  if (!message || bytes_in_flight_ >= window(now_ns)) return std::nullopt;
  std::uint64_t id = next_unsent_id_;
  std::uint32_t slice = next_unsent_slice_;
  if (++next_unsent_slice_ == message->slice_count) {
    ++next_unsent_id_;
    next_unsent_slice_ = 0;
  }
  message->slice_sent_at[slice] = now_ns;
  track(id, slice, 1, now_ns);
  MessageUnit unit = unit_of(id, slice, *message);
  bytes_in_flight_ += unit_size(unit);
  return unit;
}

void ReliableSender::acknowledge(std::uint64_t message_id, std::uint32_t slice_index) {
  Outgoing* message = find(message_id);
  if (!message || message->complete() || slice_index >= message->slice_count ||
      message->slice_sent_at[slice_index] < 0)
    return;
  // Measured before the data goes to the pool, and equal to what next_unit added for this piece.
  std::size_t piece = unit_size(unit_of(message_id, slice_index, *message));
  bytes_in_flight_ -= piece;
  acknowledged_uncounted_ += piece;
  ++pieces_acknowledged_;
  message->slice_sent_at[slice_index] = kAcknowledged;
  ++message->acknowledged;
  if (message->complete()) {
    pool_.give(std::move(message->data));
    message->slice_sent_at = std::vector<std::int64_t>();  // move-assigned, so it is freed
  }
  // Memory is released from the front only. If 5 and 6 complete before 4, they stay queued until 4
  // does, and then first_id_ jumps to 7.
  while (!messages_.empty() && messages_.front().complete()) {
    memory_used_ -= messages_.front().size + kMessageOverhead;
    messages_.pop_front();
    ++first_id_;
  }
}

bool ReliableReceiver::acceptable(const MessageUnit& unit) const {
  return is_well_formed(unit, config_.memory_limit) && unit.message_id < next_id_ + kReceiveWindow;
}

Acceptance ReliableReceiver::accept(const MessageUnit& unit) {
  // A duplicate of a delivered or parked message changes nothing.
  if (unit.message_id < next_id_ || whole_.contains(unit.message_id)) return Acceptance::Kept;
  // Unread messages count too, so the limit is twice the sender's: one window in flight and one
  // waiting to be read.
  const std::size_t limit = 2 * config_.memory_limit;
  if (unit.slice_count == 1) {
    if (incoming_.contains(unit.message_id)) return Acceptance::Kept;  // contradicts its slices
    memory_.hold(unit.data.size());
    std::vector<std::uint8_t> message = pool_.take();
    message.assign(unit.data.begin(), unit.data.end());
    complete(unit.message_id, std::move(message));
  } else {
    auto it = incoming_.find(unit.message_id);
    if (it == incoming_.end()) {
      // The whole announced size is checked before anything is stored for it, so a large slice
      // count alone cannot claim memory beyond the limit.
      if (memory_.total() + ReceiveMemory::claim(unit.slice_count) > limit)
        return Acceptance::OverMemoryLimit;
      it = incoming_.start(unit.message_id, unit.slice_count, pool_);
      memory_.start(it->second);
    }
    // A slice that contradicts its message's earlier slices is a broken peer; drop the slice.
    if (!memory_.add(it->second, unit)) return Acceptance::Kept;
    if (it->second.complete()) {
      std::vector<std::uint8_t> message = memory_.take(it->second);
      incoming_.erase(it, pool_);
      complete(unit.message_id, std::move(message));
    }
  }
  return memory_.total() <= limit ? Acceptance::Kept : Acceptance::OverMemoryLimit;
}

// Expecting 3 with 4, 5 and 7 parked, the arrival of 3 delivers 3, 4 and 5 and leaves next_id_ at
// 6, with 7 still waiting.
void ReliableReceiver::complete(std::uint64_t id, std::vector<std::uint8_t> message) {
  if (id != next_id_) {
    whole_.emplace(id, std::move(message));
    return;
  }
  ready_.push(std::move(message));
  ++next_id_;
  for (auto it = whole_.begin(); it != whole_.end() && it->first == next_id_;
       it = whole_.erase(it)) {
    ready_.push(std::move(it->second));
    ++next_id_;
  }
}

// Reading is what lowers the total that accept compares with its limit.
bool ReliableReceiver::receive(std::vector<std::uint8_t>& out) {
  return memory_.pop_ready(ready_, out, pool_);
}

}  // namespace engine::net
