/*
 * Walks a ZIP held in memory from its end record through the central directory to each local
 * header, reading only headers. Each step proves the bounds that the next one relies on, so the
 * order of the checks matters. extract_zip runs it before it hands the same bytes to libarchive.
 */
#include "src/bin/client/systems/startup_download_zip_check.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace client::systems {
namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndRecord = 0x06054b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::size_t kLocalSize = 30, kCentralSize = 46, kEndSize = 22, kZip64LocatorSize = 20;
// The end record's comment is at most this long, so the record lies this close to the end.
constexpr std::size_t kMaxComment = 0xffff;
constexpr std::uint32_t kZip64Offset = 0xffffffff;
// Stored, deflate, bzip2 and zstd.
constexpr std::array<std::uint16_t, 4> kPackMethods = {0, 8, 12, 93};

// Little-endian read without a bounds check, so the caller must ensure that `at + 1` is inside.
// The casts stop bytes above 0x7F from being sign-extended.
std::uint16_t u16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t u32(std::string_view bytes, std::size_t at) {
  return u16(bytes, at) | static_cast<std::uint32_t>(u16(bytes, at + 2)) << 16;
}

std::unexpected<std::string> refused(std::string_view why) {
  return std::unexpected(fmt::format("Failed to open ZIP: {}", why));
}

bool pack_method(std::uint16_t method) {
  return std::ranges::find(kPackMethods, method) != kPackMethods.end();
}

std::unexpected<std::string> method_refused(std::uint16_t method) {
  return refused(
      fmt::format("an entry uses compression method {}, which a pack may not use", method));
}

}  // namespace

std::expected<std::size_t, std::string> check_zip_structure(std::string_view bytes) {
  if (bytes.size() < kEndSize) return refused("too short for an archive");
  // The last end record, as the reader finds it.
  std::size_t end = bytes.size() - kEndSize;
  // The search covers at most 22 + 65535 = 65557 bytes. For 100000 bytes it stops at 34443, and
  // for a short input at 0, so `end` never wraps.
  const std::size_t lowest = bytes.size() - std::min(bytes.size(), kEndSize + kMaxComment);
  while (u32(bytes, end) != kEndRecord) {
    if (end == lowest) return refused("no central directory");
    --end;
  }
  if (end >= kZip64LocatorSize && u32(bytes, end - kZip64LocatorSize) == kZip64Locator)
    return refused("ZIP64 archives are not used for packs");
  if (u16(bytes, end + 4) != 0 || u16(bytes, end + 6) != 0 ||
      u16(bytes, end + 8) != u16(bytes, end + 10))
    return refused("archives split over several volumes are not used for packs");
  // Held in 64 bits so that the sum of two 32-bit fields cannot wrap.
  const std::uint64_t directory_size = u32(bytes, end + 12);
  const std::uint64_t directory = u32(bytes, end + 16);
  // Equality also proves that the directory starts at or before `end`, which the walk needs to
  // stay inside `bytes`.
  if (directory + directory_size != end)
    return refused("the central directory is not where its end record says");

  std::size_t entries = 0;
  std::size_t at = directory;
  for (; at < end; ++entries) {
    if (end - at < kCentralSize || u32(bytes, at) != kCentralHeader)
      return refused("broken central directory");
    if (const std::uint16_t method = u16(bytes, at + 10); !pack_method(method))
      return method_refused(method);
    const std::uint32_t local = u32(bytes, at + 42);
    if (local == kZip64Offset) return refused("ZIP64 archives are not used for packs");
    // `local > directory` must come first, or the subtraction would wrap. The full 30-byte header
    // has to fit before the directory.
    if (local > directory || directory - local < kLocalSize || u32(bytes, local) != kLocalHeader)
      return refused("an entry's local header is missing");
    if (const std::uint16_t method = u16(bytes, local + 8); !pack_method(method))
      return method_refused(method);
    // Skips the name, extra field and comment: a 9-byte name alone gives 46 + 9 = 55. Lengths that
    // overshoot `end` stop the loop and are refused below.
    at += kCentralSize + u16(bytes, at + 28) + u16(bytes, at + 30) + u16(bytes, at + 32);
  }
  if (at != end) return refused("broken central directory");
  return entries;
}

}  // namespace client::systems
