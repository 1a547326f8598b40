#pragma once
// Reliable ordered delivery: every message arrives once, in the order it was sent. Pieces are
// resent until acknowledged; the receiver holds back messages until their predecessors arrive.

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <queue>
#include <vector>

#include "engine/net/config.hpp"
#include "engine/net/receive_memory.hpp"
#include "engine/net/slices.hpp"

namespace engine::net {

class ReliableSender {
 public:
  explicit ReliableSender(const ChannelConfig& config)
      : config_(config), pool_(config.memory_limit) {}
  // An empty buffer with the storage of a message delivered earlier, for the next one.
  std::vector<std::uint8_t> take_buffer() { return pool_.take(); }
  // False when the message would take the channel past its memory limit.
  bool send(std::vector<std::uint8_t> message);
  // The next piece to send at `now`, marked as sent: a due resend first, then new data while
  // the bytes in flight stay inside the window.
  std::optional<MessageUnit> next_unit(Duration now);
  void acknowledge(std::uint64_t message_id, std::uint32_t slice_index);
  // Bytes of the messages from the oldest unacknowledged one to the newest, with their overhead.
  std::size_t memory_used() const { return memory_used_; }
  // The longest message send() takes now.
  std::size_t memory_available() const {
    std::size_t free = config_.memory_limit - memory_used_;
    return free > kMessageOverhead ? free - kMessageOverhead : 0;
  }
  // Wire bytes of the pieces sent and not yet acknowledged.
  std::size_t bytes_in_flight() const { return bytes_in_flight_; }

  // New data waits while this much is in flight and the peer acknowledged less than half as
  // much in the last second, so a peer that stops acknowledging stops the flow.
  static constexpr std::size_t kMinWindow = 256 * 1024;
  // A piece's resend time doubles with each resend that follows a silence (nothing on the
  // channel acknowledged since the piece went), up to this factor; any acknowledgement shows
  // the peer is there and the loss was the link's, so the next resend waits the plain time.
  static constexpr std::uint32_t kMaxBackoff = 8;

 private:
  static constexpr std::int64_t kNeverSent = -1;
  static constexpr std::int64_t kAcknowledged = -2;
  struct Outgoing {
    std::vector<std::uint8_t> data;
    std::size_t size = 0;
    std::uint32_t slice_count = 1;
    std::uint32_t acknowledged = 0;
    std::vector<std::int64_t> slice_sent_at;  // nanoseconds, or one of the markers above
    // Once complete, the data and the per-slice times are released.
    bool complete() const { return acknowledged == slice_count; }
  };
  struct InFlight {
    std::int64_t due;  // nanoseconds
    std::uint64_t message_id;
    std::uint32_t slice_index;
    std::uint32_t backoff;  // the resend time's factor for this send
    std::int64_t sent_at;
    std::uint64_t acknowledged_before;  // pieces acknowledged on the channel before this send
    bool operator>(const InFlight& other) const { return due > other.due; }
  };
  Outgoing* find(std::uint64_t message_id);
  MessageUnit unit_of(std::uint64_t message_id, std::uint32_t slice_index, Outgoing& message);
  void track(std::uint64_t message_id, std::uint32_t slice_index, std::uint32_t backoff,
             std::int64_t now_ns);
  std::size_t window(std::int64_t now_ns);

  ChannelConfig config_;
  std::deque<Outgoing> messages_;  // ids first_id_ ...
  std::uint64_t first_id_ = 0;
  std::uint64_t next_unsent_id_ = 0;
  std::uint32_t next_unsent_slice_ = 0;
  // Every send of a piece, soonest resend first; entries of pieces acknowledged or sent again
  // since are stale and skipped.
  std::priority_queue<InFlight, std::vector<InFlight>, std::greater<>> in_flight_;
  std::size_t memory_used_ = 0;
  std::size_t bytes_in_flight_ = 0;
  std::uint64_t pieces_acknowledged_ = 0;
  // Bytes acknowledged per tenth of a second over the last second, and since the last count.
  std::array<std::size_t, 10> acknowledged_by_tenth_{};
  std::int64_t newest_tenth_ = 0;
  std::size_t acknowledged_uncounted_ = 0;
  BufferPool pool_;
};

class ReliableReceiver {
 public:
  explicit ReliableReceiver(const ChannelConfig& config)
      : config_(config), pool_(config.memory_limit) {}
  // Whether the unit can be taken; a packet with a unit that cannot is dropped unacknowledged.
  bool acceptable(const MessageUnit& unit) const;
  // OverMemoryLimit when the channel would hold more than it may (the connection ends).
  Acceptance accept(const MessageUnit& unit);
  // Moves the oldest delivered message into `out`, whose storage serves later messages.
  bool receive(std::vector<std::uint8_t>& out);
  const ReceiveMemory& memory() const { return memory_; }

 private:
  // A complete message: delivered when it is the next one, else held until it is.
  void complete(std::uint64_t id, std::vector<std::uint8_t> message);

  ChannelConfig config_;
  std::uint64_t next_id_ = 0;
  IncomingMessages incoming_;
  std::map<std::uint64_t, std::vector<std::uint8_t>> whole_;  // complete but early
  MessageQueue ready_;
  ReceiveMemory memory_;
  BufferPool pool_;
};

}  // namespace engine::net
