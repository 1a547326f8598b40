/*
 * Keeps the two running totals in step with the messages they describe.
 */
#include "engine/net/receive_memory.hpp"

namespace engine::net {

void ReceiveMemory::start(const IncomingMessage& message) {
  held_ += message.memory() + kMessageOverhead;
  unreceived_ += message.unreceived();
}

// Adding a slice can change both figures, so the old ones are subtracted first and the new ones
// added afterwards, whether or not the slice was taken.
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
  // Taking the data changes the message, so its old figures must be subtracted before this call.
  std::vector<std::uint8_t> data = message.take();
  held_ += data.size();
  return data;
}

void ReceiveMemory::discard(const IncomingMessage& message) {
  held_ -= message.memory() + kMessageOverhead;
  unreceived_ -= message.unreceived();
}

bool ReceiveMemory::pop_ready(MessageQueue& ready, std::vector<std::uint8_t>& out,
                              BufferPool& pool) {
  if (ready.empty()) return false;
  // The caller's old storage is handed over before out is overwritten.
  pool.give(std::move(out));
  out = ready.pop();
  release(out.size());
  return true;
}

}  // namespace engine::net
