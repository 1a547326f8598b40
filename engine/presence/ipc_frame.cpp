/*
 * Packs frames for sending and cuts received bytes back into them. FrameReader collects input of
 * any split in buffer_, and next takes one frame off the front per call.
 */
#include "engine/presence/ipc_frame.hpp"

namespace engine::presence {
namespace {

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t get_u32(std::string_view bytes) {
  std::uint32_t value = 0;
  // Starts at the highest byte, so 02 01 00 00 gives 258. The cast keeps bytes above 127 from
  // being sign-extended.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  return value;
}

}  // namespace

std::string encode_frame(Opcode opcode, std::string_view payload) {
  std::string out;
  out.reserve(kFrameHeaderSize + payload.size());
  put_u32(out, static_cast<std::uint32_t>(opcode));
  put_u32(out, static_cast<std::uint32_t>(payload.size()));
  out.append(payload);
  return out;
}

std::expected<std::optional<IpcFrame>, std::string> FrameReader::next() {
  if (buffer_.size() < kFrameHeaderSize) return std::nullopt;
  const std::string_view view(buffer_);
  const std::uint32_t opcode = get_u32(view);
  const std::uint32_t length = get_u32(view.substr(4));
  if (opcode > static_cast<std::uint32_t>(Opcode::Pong))
    return std::unexpected("unknown opcode " + std::to_string(opcode));
  // Checked before waiting for the payload, so an oversized length is refused on its header alone
  // instead of letting buffer_ grow.
  if (length > kMaxFramePayload)
    return std::unexpected("frame of " + std::to_string(length) + " bytes is over 64 KiB");
  if (buffer_.size() < kFrameHeaderSize + length) return std::nullopt;
  IpcFrame frame{static_cast<Opcode>(opcode), buffer_.substr(kFrameHeaderSize, length)};
  buffer_.erase(0, kFrameHeaderSize + length);
  return frame;
}

}  // namespace engine::presence
