#pragma once
// The memory a receiving channel holds for its peer: every message with its overhead, and the
// announced bytes its incomplete messages have still to bring (they will hold them once
// complete). A peer cannot make a channel hold more than it has sent, besides what it announced
// within the channel's limit.

#include <cstddef>
#include <vector>

#include "engine/net/buffer_pool.hpp"
#include "engine/net/config.hpp"
#include "engine/net/message_queue.hpp"
#include "engine/net/slices.hpp"

namespace engine::net {

class ReceiveMemory {
 public:
  std::size_t held() const { return held_; }
  std::size_t unreceived() const { return unreceived_; }
  std::size_t total() const { return held_ + unreceived_; }
  // What starting a message of `slice_count` slices adds to total().
  static std::size_t claim(std::uint32_t slice_count) {
    return IncomingMessage(slice_count).unreceived() + kMessageOverhead;
  }

  // A whole message kept, or let go.
  void hold(std::size_t message_size) { held_ += message_size + kMessageOverhead; }
  void release(std::size_t message_size) { held_ -= message_size + kMessageOverhead; }
  // An incomplete message started, added to, completed (its data taken, its overhead still
  // held for the whole message), or given up.
  void start(const IncomingMessage& message);
  bool add(IncomingMessage& message, const MessageUnit& unit);
  std::vector<std::uint8_t> take(IncomingMessage& message);
  void discard(const IncomingMessage& message);

  // Takes the oldest delivered message off `ready` into `out`, and lets its memory go. The
  // storage `out` had goes to `pool`. False when nothing is ready.
  bool pop_ready(MessageQueue& ready, std::vector<std::uint8_t>& out, BufferPool& pool);

 private:
  std::size_t held_ = 0;
  std::size_t unreceived_ = 0;
};

}  // namespace engine::net
