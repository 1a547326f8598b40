#include "engine/net/reliable_channel.hpp"

namespace engine::net {
namespace {

// How far ahead of the next expected message a receiver takes messages. A sender within its
// memory limit stays inside this window unless it sends many tiny messages; those simply wait.
constexpr std::uint64_t kReceiveWindow = 1u << 20;

}  // namespace

bool ReliableSender::send(std::vector<std::uint8_t> message) {
  if (message.size() > memory_available()) return false;
  Outgoing outgoing;
  outgoing.size = message.size();
  outgoing.slice_count = slice_count_for(message.size());
  outgoing.slice_sent_at.assign(outgoing.slice_count, kNeverSent);
  outgoing.data = std::move(message);
  memory_used_ += outgoing.size;
  messages_.push_back(std::move(outgoing));
  return true;
}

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

std::optional<MessageUnit> ReliableSender::next_unit(Duration now) {
  const std::int64_t now_ns = now.count();
  const std::int64_t resend_ns = std::chrono::nanoseconds(config_.resend_time).count();
  while (!in_flight_.empty() && in_flight_.front().sent_at + resend_ns <= now_ns) {
    InFlight entry = in_flight_.front();
    in_flight_.pop_front();
    Outgoing* message = find(entry.message_id);
    // Entries of acknowledged or since resent pieces are stale.
    if (!message || message->complete() ||
        message->slice_sent_at[entry.slice_index] != entry.sent_at)
      continue;
    message->slice_sent_at[entry.slice_index] = now_ns;
    in_flight_.push_back({entry.message_id, entry.slice_index, now_ns});
    return unit_of(entry.message_id, entry.slice_index, *message);
  }
  Outgoing* message = find(next_unsent_id_);
  if (!message) return std::nullopt;
  std::uint64_t id = next_unsent_id_;
  std::uint32_t slice = next_unsent_slice_;
  if (++next_unsent_slice_ == message->slice_count) {
    ++next_unsent_id_;
    next_unsent_slice_ = 0;
  }
  message->slice_sent_at[slice] = now_ns;
  in_flight_.push_back({id, slice, now_ns});
  return unit_of(id, slice, *message);
}

void ReliableSender::acknowledge(std::uint64_t message_id, std::uint32_t slice_index) {
  Outgoing* message = find(message_id);
  if (!message || message->complete() || slice_index >= message->slice_count ||
      message->slice_sent_at[slice_index] < 0)
    return;
  message->slice_sent_at[slice_index] = kAcknowledged;
  ++message->acknowledged;
  if (message->complete()) {
    message->data = std::vector<std::uint8_t>();  // move-assigned, so the buffers are freed
    message->slice_sent_at = std::vector<std::int64_t>();
  }
  while (!messages_.empty() && messages_.front().complete()) {
    memory_used_ -= messages_.front().size;
    messages_.pop_front();
    ++first_id_;
  }
}

bool ReliableReceiver::acceptable(const MessageUnit& unit) const {
  return is_well_formed(unit, config_.memory_limit) && unit.message_id < next_id_ + kReceiveWindow;
}

bool ReliableReceiver::accept(const MessageUnit& unit) {
  if (unit.message_id < next_id_ || whole_.contains(unit.message_id)) return true;  // duplicate
  const std::size_t limit = 2 * config_.memory_limit;
  if (unit.slice_count == 1) {
    if (incoming_.contains(unit.message_id)) return true;  // contradicts its slices; drop it
    memory_used_ += unit.data.size();
    whole_.emplace(unit.message_id, std::vector<std::uint8_t>(unit.data.begin(), unit.data.end()));
  } else {
    auto it = incoming_.find(unit.message_id);
    if (it == incoming_.end()) {
      if (memory_used_ + std::size_t{unit.slice_count} * kSliceSize > limit) return false;
      it = incoming_.emplace(unit.message_id, IncomingMessage(unit.slice_count)).first;
      memory_used_ += it->second.memory();
    }
    // A slice that contradicts its message's earlier slices is a broken peer; drop the slice.
    if (!it->second.add(unit)) return true;
    if (it->second.complete()) {
      memory_used_ -= it->second.memory();
      std::vector<std::uint8_t> data = it->second.take();
      memory_used_ += data.size();
      whole_.emplace(unit.message_id, std::move(data));
      incoming_.erase(it);
    }
  }
  deliver_ready();
  // Unread messages count too, so the limit is twice the sender's: one window in flight and one
  // waiting to be read.
  return memory_used_ <= limit;
}

void ReliableReceiver::deliver_ready() {
  for (auto it = whole_.begin(); it != whole_.end() && it->first == next_id_;
       it = whole_.erase(it)) {
    ready_.push_back(std::move(it->second));
    ++next_id_;
  }
}

std::optional<std::vector<std::uint8_t>> ReliableReceiver::receive() {
  return pop_ready(ready_, memory_used_);
}

}  // namespace engine::net
