/*
 * Packs messages from several channels into numbered packets and unpacks the peer's, with
 * acknowledgements travelling in the same packets. `write_packets` draws units from the channel
 * senders and records each packet that wants an answer in `unacknowledged_`. `process_packet`
 * hands arriving units to the receivers and uses the peer's acknowledgements to clear those
 * records and inform the reliable senders. `update` handles silence, overdue records and rates.
 * Packets flow only between `set_connected` and `set_disconnected`, and the time passed in must
 * come from one clock that does not run backwards.
 */
#include "engine/net/connection.hpp"

#include <algorithm>

#include "engine/net/message_unit.hpp"
#include "engine/net/overloaded.hpp"
#include "engine/net/packet.hpp"

namespace engine::net {
namespace {

// A packet that is not acknowledged within this time counts as lost (its reliable pieces are
// resent by their channels' timers either way).
constexpr Duration kAcknowledgementTimeout = 1s;
// Byte rates are averaged over at least this long before they are published.
constexpr Duration kRateWindow = 500ms;
// Smoothing of the round-trip time and loss figures: the weight of each new sample.
constexpr double kRttSmoothing = 0.1;
// From a loss figure of 0, one lost packet gives 0.01, and an acknowledged one after it 0.0099.
constexpr double kLossSmoothing = 0.01;
// The first packet of an update may spend most of its room on acknowledgements; the others
// leave room for a full slice.
constexpr std::size_t kFirstPacketAckBytes = 1024;
constexpr std::size_t kAckBytes = 128;
// Marks a packet whose receiver should send an acknowledgement even if it has nothing else to
// send.
constexpr std::uint8_t kFlagAckEliciting = 1;

}  // namespace

// The index table has an entry for every 8-bit id, with -1 for ids not configured, so an id read
// from a packet can be looked up without a range check.
Connection::Connection(ConnectionConfig config)
    : config_(std::move(config)), channel_index_(256, -1) {
  packet_.reserve(kMaxPacketSize);
  for (const ChannelConfig& channel : config_.channels) {
    channel_index_[channel.id] = static_cast<std::int16_t>(channels_.size());
    if (channel.kind == ChannelKind::ReliableOrdered)
      channels_.push_back({channel, ReliableSender(channel), ReliableReceiver(channel)});
    else
      channels_.push_back({channel, UnreliableSender(channel), UnreliableReceiver(channel)});
  }
}

Connection::Channel* Connection::channel(std::uint8_t id) {
  return channel_index_[id] < 0 ? nullptr : &channels_[channel_index_[id]];
}

const Connection::Channel* Connection::channel(std::uint8_t id) const {
  return channel_index_[id] < 0 ? nullptr : &channels_[channel_index_[id]];
}

// A reliable channel cannot skip a message, so a refusal there ends the whole connection; on an
// unreliable channel it only counts as a drop.
bool Connection::send_message(std::uint8_t id, std::vector<std::uint8_t> message) {
  Channel* target = channel(id);
  if (!target || is_disconnected()) return false;
  return std::visit(Overloaded{
                        [&](ReliableSender& sender) {
                          if (sender.send(std::move(message))) return true;
                          set_disconnected(DisconnectReason::ChannelMemoryLimit);
                          return false;
                        },
                        [&](UnreliableSender& sender) {
                          if (sender.send(std::move(message))) return true;
                          ++stats_.messages_dropped;
                          return false;
                        },
                    },
                    target->sender);
}

std::vector<std::uint8_t> Connection::take_message_buffer(std::uint8_t id) {
  Channel* target = channel(id);
  if (!target) return {};
  return std::visit([](auto& sender) { return sender.take_buffer(); }, target->sender);
}

bool Connection::receive_message(std::uint8_t id, std::vector<std::uint8_t>& message) {
  Channel* source = channel(id);
  if (!source) return false;
  return std::visit([&](auto& receiver) { return receiver.receive(message); }, source->receiver);
}

std::optional<std::vector<std::uint8_t>> Connection::receive_message(std::uint8_t id) {
  std::vector<std::uint8_t> message;
  if (!receive_message(id, message)) return std::nullopt;
  return message;
}

std::size_t Connection::channel_available_memory(std::uint8_t id) const {
  const Channel* target = channel(id);
  if (!target) return 0;
  return std::visit([](const auto& sender) { return sender.memory_available(); }, target->sender);
}

std::size_t Connection::received_memory() const {
  std::size_t total = 0;
  for (const Channel& c : channels_)
    total += std::visit([](const auto& receiver) { return receiver.memory().held(); }, c.receiver);
  return total;
}

// Only a connecting connection can become connected, so a late call cannot revive one that has
// ended. Backdating `last_sent_` makes a keep-alive due at once, so the first `write_packets`
// sends a packet even without messages.
void Connection::set_connected(Duration now) {
  if (status_ != ConnectionStatus::Connecting) return;
  status_ = ConnectionStatus::Connected;
  last_received_ = now;
  last_sent_ = now - kKeepAliveInterval;
  rate_window_start_ = now;
}

// The first reason is kept; later calls change nothing.
void Connection::set_disconnected(DisconnectReason reason) {
  if (status_ == ConnectionStatus::Disconnected) return;
  status_ = ConnectionStatus::Disconnected;
  disconnect_reason_ = reason;
}

void Connection::process_packet(std::span<const std::uint8_t> body, Duration now) {
  if (!is_connected()) return;
  ByteReader reader(body);
  auto sequence = reader.varint();
  auto flags = sequence ? reader.u8() : std::nullopt;
  if (!flags || !read_sequence_ranges(reader, read_ranges_)) {
    ++stats_.packets_dropped;
    return;
  }
  // Check every unit before taking any: the packet is acknowledged as a whole or not at all.
  std::vector<MessageUnit>& units = read_units_;
  // The unit list and the range list are members so that their storage is reused from packet to
  // packet.
  units.clear();
  while (!reader.empty()) {
    auto unit = read_unit(reader);
    Channel* target = unit ? channel(unit->channel) : nullptr;
    if (!target ||
        !std::visit([&](const auto& r) { return r.acceptable(*unit); }, target->receiver)) {
      ++stats_.packets_dropped;
      return;
    }
    units.push_back(*unit);
  }
  // A duplicate still counts as a sign of life and as received bytes, so these lines come before
  // the duplicate check.
  last_received_ = now;
  ++stats_.packets_received;
  window_bytes_received_ += kPayloadHeaderSize + body.size();
  if (!received_.insert(*sequence)) return;  // a duplicate: its contents were taken already
  // Packets holding only acknowledgements lack the flag; otherwise two idle ends would keep
  // answering each other's acknowledgements.
  if (*flags & kFlagAckEliciting) ack_owed_ = true;
  acknowledge(read_ranges_, now);
  for (const MessageUnit& unit : units) {
    Acceptance outcome =
        std::visit(Overloaded{[&](ReliableReceiver& r) { return r.accept(unit); },
                              [&](UnreliableReceiver& r) { return r.accept(unit, now); }},
                   channel(unit.channel)->receiver);
    // A unit that passed the first check can still be refused here, as earlier units of the same
    // packet have used memory since. The last two outcomes end the connection, so the remaining
    // units are left.
    switch (outcome) {
      case Acceptance::Kept:
        break;
      case Acceptance::Dropped:
        ++stats_.messages_dropped;
        break;
      case Acceptance::OverMemoryLimit:
        set_disconnected(DisconnectReason::ChannelMemoryLimit);
        return;
      case Acceptance::Churning:
        set_disconnected(DisconnectReason::ProtocolError);
        return;
    }
  }
}

void Connection::acknowledge(const std::vector<SequenceRange>& ranges, Duration now) {
  for (const SequenceRange& range : ranges) {
    // Ranges include both ends. The peer may repeat a range in many packets, but a record is
    // erased at its first match, so each packet gives one sample. An acknowledgement arriving
    // after `update` gave up on the packet finds no record and has no effect.
    auto it = unacknowledged_.lower_bound(range.first);
    while (it != unacknowledged_.end() && it->first <= range.last) {
      double sample = std::chrono::duration<double>(now - it->second.sent_at).count();
      // Zero means no sample yet, so the first is taken whole: 0.1 s gives 0.1, and a following
      // 0.2 s gives 0.11. The sample includes the peer's wait before its next send.
      stats_.rtt = stats_.rtt == 0.0 ? sample : stats_.rtt + kRttSmoothing * (sample - stats_.rtt);
      add_stats_sample(false);
      // The `std::get` relies on `write_packets` listing only units of reliable channels.
      for (const UnitRef& ref : it->second.units)
        std::get<ReliableSender>(channel(ref.channel)->sender)
            .acknowledge(ref.message_id, ref.slice_index);
      it = spare_sent_.erase(unacknowledged_, it);
    }
  }
}

void Connection::record_sent(std::uint64_t sequence, Duration now, std::vector<UnitRef>& refs) {
  auto node = spare_sent_.take();
  if (node.empty()) {
    unacknowledged_.emplace(sequence, SentPacket{now, std::move(refs)});
  } else {
    // A map node's key may be changed while it is outside the map. Sequence numbers are not
    // reused, so the insertion finds no equal key.
    node.key() = sequence;
    node.mapped().sent_at = now;
    node.mapped().units.swap(refs);  // refs takes the kept record's storage
    unacknowledged_.insert(std::move(node));
  }
  // After the swap `refs` holds the old record's entries, which must not leak into the next
  // packet.
  refs.clear();
}

void Connection::add_stats_sample(bool lost) {
  stats_.packet_loss += kLossSmoothing * ((lost ? 1.0 : 0.0) - stats_.packet_loss);
}

void Connection::write_packets(Duration now, std::uint64_t token,
                               const std::function<void(std::span<const std::uint8_t>)>& send) {
  if (!is_connected()) return;
  std::vector<std::uint8_t>& packet = packet_;
  std::vector<UnitRef>& refs = packet_refs_;
  refs.clear();
  bool open = false;
  bool keep_alive = now - last_sent_ >= kKeepAliveInterval;
  std::size_t spent = 0;
  std::size_t flags_at = 0;

  // Starts a packet with as many acknowledgements as fit beside `unit_room` bytes of units.
  auto start = [&](std::size_t unit_room) {
    packet.clear();
    begin_payload(packet, token);
    ByteWriter writer(packet);
    writer.varint(next_sequence_);
    flags_at = packet.size();
    writer.u8(0);
    std::size_t ack_room = spent == 0 ? kFirstPacketAckBytes : kAckBytes;
    // The header and `unit_room` together must not exceed kMaxPacketSize, or this unsigned
    // subtraction would wrap.
    received_.write(writer, std::min(ack_room, kMaxPacketSize - packet.size() - unit_room));
    open = true;
  };
  // Sends the open packet. Only eliciting ones are recorded, since the peer need not answer the
  // others and they would wrongly count as lost. The number advances either way, because the
  // receiver treats a repeated number as a duplicate.
  auto flush = [&](bool eliciting) {
    if (eliciting) packet[flags_at] |= kFlagAckEliciting;
    send(packet);
    if (eliciting) record_sent(next_sequence_, now, refs);
    refs.clear();
    ++next_sequence_;
    ++stats_.packets_sent;
    spent += packet.size();
    window_bytes_sent_ += packet.size();
    last_sent_ = now;
    ack_owed_ = false;
    open = false;
  };

  // Channels are served in configured order, so a busy early channel can use up the budget before
  // later ones get a turn.
  for (Channel& channel : channels_) {
    bool reliable = channel.config.kind == ChannelKind::ReliableOrdered;
    // A unit is taken only while a whole further packet fits the budget. With a limit of three
    // full packets, one sent and a half-full one open give 1 + 0.5 + 1 = 2.5 and go on; two sent
    // give 3.5 and stop. A limit below one packet sends no units.
    while (spent + (open ? packet.size() : 0) + kMaxPacketSize <= config_.bytes_per_tick) {
      std::optional<MessageUnit> unit =
          std::visit(Overloaded{[&](ReliableSender& s) { return s.next_unit(now); },
                                [&](UnreliableSender& s) { return s.next_unit(); }},
                     channel.sender);
      if (!unit) break;
      const std::size_t size = unit_size(*unit);
      // An open packet holds at least one unit by now, so it asks for an acknowledgement.
      if (open && packet.size() + size > kMaxPacketSize) flush(true);
      // The update's first packet offers all its room to acknowledgements; when they leave too
      // little for this unit, they go alone.
      if (!open) start(spent == 0 ? 0 : size);
      if (packet.size() + size > kMaxPacketSize) {
        flush(false);
        start(size);
      }
      ByteWriter writer(packet);
      write_unit(writer, *unit);
      // Lost unreliable units are not resent, so their packets are tracked only for round-trip
      // time and loss.
      if (reliable) refs.push_back({unit->channel, unit->message_id, unit->slice_index});
    }
  }
  if (open) {
    flush(true);
  } else if (ack_owed_ || keep_alive) {
    // This path lies outside the budget, so acknowledgements and keep-alives go out even when no
    // unit could.
    start(0);
    flush(keep_alive);  // keep-alives are acknowledged, so idle connections still measure RTT
  }
}

void Connection::update(Duration now) {
  if (!is_connected()) return;
  if (now - last_received_ > kConnectionTimeout) {
    set_disconnected(DisconnectReason::TimedOut);
    return;
  }
  // Numbers rise with sending time, so the first record is the oldest and the loop can stop at the
  // first one still in time.
  while (!unacknowledged_.empty() &&
         now - unacknowledged_.begin()->second.sent_at > kAcknowledgementTimeout) {
    add_stats_sample(true);
    spare_sent_.erase(unacknowledged_, unacknowledged_.begin());
  }
  Duration elapsed = now - rate_window_start_;
  if (elapsed >= kRateWindow) {
    // Dividing by the real elapsed time keeps the rate right when updates are late: 30000 bytes in
    // 0.6 s give 50000 per second.
    double seconds = std::chrono::duration<double>(elapsed).count();
    stats_.bytes_sent_per_second = static_cast<double>(window_bytes_sent_) / seconds;
    stats_.bytes_received_per_second = static_cast<double>(window_bytes_received_) / seconds;
    window_bytes_sent_ = 0;
    window_bytes_received_ = 0;
    rate_window_start_ = now;
  }
}

}  // namespace engine::net
