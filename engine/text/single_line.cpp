#include "engine/text/single_line.hpp"

#include <vector>

#include "engine/text/utf8.hpp"

namespace engine::text {

bool is_control_character(char32_t code_point) {
  return code_point < 32 || (code_point >= 127 && code_point <= 159);
}

std::string single_line_text(std::string_view text, std::size_t limit) {
  const auto hidden = [](char32_t c) {
    return is_control_character(c) || c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E ||
           c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
  };
  // A megabyte of text costs no more than a few times the bytes kept: only a prefix is read,
  // ending before a character's continuation bytes. (Text hidden past it stays unread.)
  std::string kept;
  std::vector<DecodedChar> chars;
  decode_utf8(whole_character_prefix(text, 4 * limit + 16), chars);
  for (const DecodedChar& c : chars) {
    if (hidden(c.code_point)) continue;
    const std::size_t before = kept.size();
    append_utf8(kept, c.code_point);
    if (kept.size() > limit) {
      kept.resize(before);
      break;
    }
  }
  return kept;
}

}  // namespace engine::text
