/*
 * Splits a GLB file into its JSON text and optional binary data. After the header is checked, a
 * cursor moves from chunk to chunk within the declared length, and a chunk that does not fit ends
 * the read with an error text. The returned chunks are views into the caller's bytes, which must
 * outlive them.
 */
#include "src/assets/glb_container.hpp"

#include <fmt/format.h>

namespace quarvel::assets {

namespace {

constexpr std::uint32_t kMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t kJsonChunk = 0x4E4F534A;
constexpr std::uint32_t kBinChunk = 0x004E4942;
constexpr size_t kHeaderSize = 12;
constexpr size_t kChunkHeaderSize = 8;

// Reads little-endian on any machine. The caller must have made sure that four bytes exist at
// `at`.
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
         std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

}  // namespace

std::expected<GlbChunks, std::string> read_glb_container(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderSize) {
    return std::unexpected(fmt::format("{} bytes are too few for a GLB header", bytes.size()));
  }
  if (read_u32(bytes, 0) != kMagic)
    return std::unexpected(std::string("not a GLB file (bad magic)"));
  if (std::uint32_t version = read_u32(bytes, 4); version != 2) {
    return std::unexpected(fmt::format("GLB version {} is not supported", version));
  }
  std::uint32_t declared = read_u32(bytes, 8);
  // Trailing bytes after the declared length are allowed, while a length below 12 would not even
  // cover the header.
  if (declared > bytes.size() || declared < kHeaderSize) {
    return std::unexpected(
        fmt::format("declared length {} does not fit the {} bytes given", declared, bytes.size()));
  }
  // Only the declared length belongs to the file.
  std::span<const std::uint8_t> file = bytes.first(declared);

  GlbChunks chunks;
  size_t at = kHeaderSize;
  for (int index = 0; at < file.size(); ++index) {
    if (file.size() - at < kChunkHeaderSize) {
      return std::unexpected(fmt::format("chunk {} header is cut off", index));
    }
    std::uint32_t length = read_u32(file, at);
    std::uint32_t type = read_u32(file, at + 4);
    at += kChunkHeaderSize;
    // Compared with what is left instead of adding `length` to `at`, so the sum cannot overflow.
    // `at` is within the file here thanks to the header check above.
    if (length > file.size() - at) {
      return std::unexpected(
          fmt::format("chunk {} of {} bytes runs past the end of the file", index, length));
    }
    std::span<const std::uint8_t> data = file.subspan(at, length);
    at += length;
    if (index == 0) {
      if (type != kJsonChunk) return std::unexpected(std::string("the first chunk is not JSON"));
      chunks.json = std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
    } else if (index == 1 && type == kBinChunk) {
      chunks.bin = data;
    }
    // Later chunks are extensions' business, and skipped.
  }
  // The cursor has not moved when the declared length is exactly 12, a header with no chunks.
  if (at == kHeaderSize) return std::unexpected(std::string("the file has no JSON chunk"));
  return chunks;
}

}  // namespace quarvel::assets
