/*
 * Decodes UTF-8 in one forward pass, where the lead byte sets the expected length and the smallest
 * value allowed for it.
 */
#include "engine/ui/utf8.hpp"

namespace engine::ui {

std::vector<DecodedChar> decode_utf8(std::string_view text) {
  std::vector<DecodedChar> out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const std::uint32_t start = static_cast<std::uint32_t>(i);
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      out.push_back({lead, start});
      ++i;
      continue;
    }
    int length;
    char32_t value;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
      out.push_back({kReplacementCharacter, start});
      ++i;
      continue;
    }
    int taken = 1;
    // Stops at the first byte that is not a continuation, leaving it to start the next character:
    // E2 41 gives U+FFFD, then "A".
    while (taken < length && i + taken < size && (bytes[i + taken] & 0xC0) == 0x80) {
      value = (value << 6) | (bytes[i + taken] & 0x3F);
      ++taken;
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80. E2 82 AC passes as
    // 0x20AC, above 0x800.
    const bool valid = taken == length && value >= minimum && value <= 0x10FFFF &&
                       !(value >= 0xD800 && value <= 0xDFFF);
    out.push_back({valid ? value : kReplacementCharacter, start});
    i += static_cast<std::size_t>(taken);
  }
  return out;
}

}  // namespace engine::ui
