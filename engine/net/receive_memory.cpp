#include "engine/net/receive_memory.hpp"

namespace engine::net {

void ReceiveMemory::start(const IncomingMessage& message) {
  held_ += message.memory() + kMessageOverhead;
  unreceived_ += message.unreceived();
}

bool ReceiveMemory::add(IncomingMessage& message, const MessageUnit& unit) {
  held_ -= message.memory();
  unreceived_ -= message.unreceived();
  bool added = message.add(unit);
  held_ += message.memory();
  unreceived_ += message.unreceived();
  return added;
}

std::vector<std::uint8_t> ReceiveMemory::take(IncomingMessage& message) {
  held_ -= message.memory();
  unreceived_ -= message.unreceived();
  std::vector<std::uint8_t> data = message.take();
  held_ += data.size();
  return data;
}

void ReceiveMemory::discard(const IncomingMessage& message) {
  held_ -= message.memory() + kMessageOverhead;
  unreceived_ -= message.unreceived();
}

std::optional<std::vector<std::uint8_t>> ReceiveMemory::pop_ready(
    std::deque<std::vector<std::uint8_t>>& ready) {
  if (ready.empty()) return std::nullopt;
  std::vector<std::uint8_t> message = std::move(ready.front());
  ready.pop_front();
  release(message.size());
  return message;
}

}  // namespace engine::net
