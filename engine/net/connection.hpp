#pragma once
// One end of a connection above the handshake: channels, packet numbers, acknowledgements,
// statistics and the connection status. It never touches a socket; a transport (ClientTransport,
// Server) feeds it the payloads it receives and sends the packets it writes.

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "engine/net/ack_ranges.hpp"
#include "engine/net/config.hpp"
#include "engine/net/connection_stats.hpp"
#include "engine/net/disconnect_reason.hpp"
#include "engine/net/reliable_channel.hpp"
#include "engine/net/spare_nodes.hpp"
#include "engine/net/timing.hpp"
#include "engine/net/unreliable_channel.hpp"

namespace engine::net {

enum class ConnectionStatus { Connecting, Connected, Disconnected };

class Connection {
 public:
  explicit Connection(ConnectionConfig config);

  ConnectionStatus status() const { return status_; }
  bool is_connecting() const { return status_ == ConnectionStatus::Connecting; }
  bool is_connected() const { return status_ == ConnectionStatus::Connected; }
  bool is_disconnected() const { return status_ == ConnectionStatus::Disconnected; }
  std::optional<DisconnectReason> disconnect_reason() const { return disconnect_reason_; }
  // Ends the connection; the transport tells the peer.
  void disconnect() { set_disconnected(DisconnectReason::DisconnectedByApplication); }

  // Queues a message. False when the channel does not exist, the connection is closed, or an
  // unreliable channel is full (the message is dropped). A reliable channel that would pass its
  // memory limit ends the connection with ChannelMemoryLimit.
  bool send_message(std::uint8_t channel, std::vector<std::uint8_t> message);
  // An empty buffer for the next message of `channel`, with the storage of one the channel is
  // done with when it has one: a sender that fills it and hands it to send_message every update
  // allocates nothing.
  std::vector<std::uint8_t> take_message_buffer(std::uint8_t channel);
  // Moves the oldest unread message of `channel` into `message`; false when none is waiting. The
  // storage `message` had is kept for later messages, so a caller that passes the same buffer
  // each time receives without allocating.
  bool receive_message(std::uint8_t channel, std::vector<std::uint8_t>& message);
  std::optional<std::vector<std::uint8_t>> receive_message(std::uint8_t channel);
  // Bytes a channel can take before its memory limit; 0 for a channel that does not exist.
  std::size_t channel_available_memory(std::uint8_t channel) const;
  // Bytes the channels' receiving sides hold (messages being joined, early or unread), each
  // message with its overhead: what the peer has made this end keep.
  std::size_t received_memory() const;
  const ConnectionStats& stats() const { return stats_; }
  const ConnectionConfig& config() const { return config_; }

  // Transport side.
  void set_connected(Duration now);
  void set_disconnected(DisconnectReason reason);
  // A payload body from the peer. Malformed or refused packets are dropped and counted.
  void process_packet(std::span<const std::uint8_t> body, Duration now);
  // Writes this update's packets (at most bytes_per_tick), each a complete datagram starting
  // with the payload header for `token`, and passes each one to `send`.
  void write_packets(Duration now, std::uint64_t token,
                     const std::function<void(std::span<const std::uint8_t>)>& send);
  // Time-outs and statistics.
  void update(Duration now);

 private:
  struct Channel {
    ChannelConfig config;
    std::variant<ReliableSender, UnreliableSender> sender;
    std::variant<ReliableReceiver, UnreliableReceiver> receiver;
  };
  struct UnitRef {
    std::uint8_t channel;
    std::uint64_t message_id;
    std::uint32_t slice_index;
  };
  struct SentPacket {
    Duration sent_at;
    std::vector<UnitRef> units;  // reliable units only
  };
  using SentPackets = std::map<std::uint64_t, SentPacket>;
  Channel* channel(std::uint8_t id);
  const Channel* channel(std::uint8_t id) const;
  void acknowledge(const std::vector<SequenceRange>& ranges, Duration now);
  void add_stats_sample(bool lost);
  // Records an acknowledgement-eliciting packet with its reliable units (`refs` is emptied).
  void record_sent(std::uint64_t sequence, Duration now, std::vector<UnitRef>& refs);

  ConnectionConfig config_;
  std::vector<Channel> channels_;
  std::vector<std::int16_t> channel_index_;  // by channel id, -1 for none
  ConnectionStatus status_ = ConnectionStatus::Connecting;
  std::optional<DisconnectReason> disconnect_reason_;

  std::uint64_t next_sequence_ = 0;
  SentPackets unacknowledged_;
  SpareNodes<SentPackets, 256> spare_sent_;
  ReceivedSequences received_;
  bool ack_owed_ = false;
  Duration last_sent_{};
  Duration last_received_{};

  ConnectionStats stats_;
  Duration rate_window_start_{};
  std::uint64_t window_bytes_sent_ = 0;
  std::uint64_t window_bytes_received_ = 0;

  // Kept between packets, so the steady flow of packets allocates nothing.
  std::vector<SequenceRange> read_ranges_;
  std::vector<MessageUnit> read_units_;
  std::vector<std::uint8_t> packet_;
  std::vector<UnitRef> packet_refs_;
};

}  // namespace engine::net
