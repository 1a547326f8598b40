#pragma once
// One piece of a channel's traffic inside a packet: a whole message, or one slice of a long one.

#include <cstdint>
#include <optional>
#include <span>

#include "engine/net/wire.hpp"

namespace engine::net {

struct MessageUnit {
  std::uint8_t channel = 0;
  std::uint64_t message_id = 0;
  std::uint32_t slice_index = 0;
  std::uint32_t slice_count = 1;  // 1: the whole message
  std::span<const std::uint8_t> data;
};

// The largest encoding of a unit's header, whatever its numbers.
inline constexpr std::size_t kMaxUnitHeaderSize = 1 + 10 + 5 + 5 + 5;

std::size_t unit_size(const MessageUnit& unit);
void write_unit(ByteWriter& writer, const MessageUnit& unit);
// nullopt when malformed; the data stays a view into the reader's input.
std::optional<MessageUnit> read_unit(ByteReader& reader);

}  // namespace engine::net
