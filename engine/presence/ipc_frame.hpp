#pragma once
// Frames of the desktop chat application's local IPC: a little-endian u32 opcode and a u32
// length, then that many bytes of JSON.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <optional>

namespace engine::presence {

enum class Opcode : std::uint32_t { Handshake = 0, Frame = 1, Close = 2, Ping = 3, Pong = 4 };

// A peer's frame is refused past this size: no answer of the protocol comes near it.
inline constexpr std::size_t kMaxFramePayload = 64 * 1024;
inline constexpr std::size_t kFrameHeaderSize = 8;

struct IpcFrame {
  Opcode opcode = Opcode::Frame;
  std::string payload;
};

// The bytes of one frame.
std::string encode_frame(Opcode opcode, std::string_view payload);

// Joins the bytes that arrive into frames.
class FrameReader {
 public:
  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole frame; nothing while it is incomplete; an error for an unknown opcode or a
  // length past kMaxFramePayload (the stream cannot be trusted after it).
  std::expected<std::optional<IpcFrame>, std::string> next();

 private:
  std::string buffer_;
};

}  // namespace engine::presence
