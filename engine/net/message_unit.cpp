/*
 * Encodes and decodes one unit, with unit_size predicting exactly what write_unit appends, so a
 * change to one layout must reach all three functions.
 */
#include "engine/net/message_unit.hpp"

namespace engine::net {

// Layout: channel << 1 | sliced, message id, [slice index, slice count], length, bytes.

std::size_t unit_size(const MessageUnit& unit) {
  std::size_t size =
      1 + varint_size(unit.message_id) + varint_size(unit.data.size()) + unit.data.size();
  if (unit.slice_count > 1) size += varint_size(unit.slice_index) + varint_size(unit.slice_count);
  return size;
}

void write_unit(ByteWriter& writer, const MessageUnit& unit) {
  bool sliced = unit.slice_count > 1;
  // Channel 3 with a sliced message gives 3 << 1 | 1 = 7, which read_unit splits back into 3 and
  // 1.
  writer.u8(static_cast<std::uint8_t>(unit.channel << 1 | (sliced ? 1 : 0)));
  writer.varint(unit.message_id);
  if (sliced) {
    writer.varint(unit.slice_index);
    writer.varint(unit.slice_count);
  }
  writer.varint(unit.data.size());
  writer.bytes(unit.data);
}

std::optional<MessageUnit> read_unit(ByteReader& reader) {
  MessageUnit unit;
  auto head = reader.u8();
  auto id = head ? reader.varint() : std::nullopt;
  if (!id) return std::nullopt;
  unit.channel = static_cast<std::uint8_t>(*head >> 1);
  unit.message_id = *id;
  if (*head & 1) {
    auto index = reader.varint();
    auto count = reader.varint();
    // A sliced unit must claim at least two slices, as write_unit does. The upper bound comes
    // before the casts, or a count of 2^32 + 2 would be narrowed to 2.
    if (!index || !count || *count < 2 || *count > UINT32_MAX || *index >= *count)
      return std::nullopt;
    unit.slice_index = static_cast<std::uint32_t>(*index);
    unit.slice_count = static_cast<std::uint32_t>(*count);
  }
  auto length = reader.varint();
  auto data = length ? reader.bytes(*length) : std::nullopt;
  if (!data) return std::nullopt;
  unit.data = *data;
  return unit;
}

}  // namespace engine::net
