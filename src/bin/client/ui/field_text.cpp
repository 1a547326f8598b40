/*
 * Decodes UTF-8 into characters with byte offsets and cuts the original bytes only at those
 * offsets, so a cut never splits a character. Control character removal instead encodes the kept
 * characters into a new string.
 */
#include "src/bin/client/ui/field_text.hpp"

#include <vector>

#include "engine/text/utf8.hpp"

namespace client::ui {
namespace {

// The general punctuation range stops at 0x200A, so the zero-width space 0x200B is not trimmed.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Where character `index` of `chars` (decoded from a text of `text_size` bytes) ends.
std::size_t char_end(const std::vector<engine::text::DecodedChar>& chars, std::size_t index,
                     std::size_t text_size) {
  // In "aé", three bytes long, the offsets are 0 and 1: the first character ends at 1, the last at
  // 3.
  return index + 1 < chars.size() ? chars[index + 1].byte_offset : text_size;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::vector<engine::text::DecodedChar> chars = engine::text::decode_utf8(text);
  std::size_t first = 0;
  while (first < chars.size() && is_white_space(chars[first].code_point)) ++first;
  std::size_t last = chars.size();
  while (last > first && is_white_space(chars[last - 1].code_point)) --last;
  // Empty or all-blank text has no character at `first` to index.
  if (first == last) return {};
  std::size_t begin = chars[first].byte_offset;
  // The result is a view into the caller's bytes and must not outlive them.
  return text.substr(begin, char_end(chars, last - 1, text.size()) - begin);
}

std::string without_control_characters(std::string_view text) {
  std::string kept;
  for (const engine::text::DecodedChar& c : engine::text::decode_utf8(text)) {
    if (!is_control_character(c.code_point)) engine::text::append_utf8(kept, c.code_point);
  }
  return kept;
}

void remove_last_character(std::string& text) {
  std::vector<engine::text::DecodedChar> chars = engine::text::decode_utf8(text);
  if (!chars.empty()) text.resize(chars.back().byte_offset);
}

void append_within(std::string& text, std::string_view addition, std::size_t limit) {
  // Without this return, the unsigned subtraction below would wrap for an overlong text.
  if (text.size() >= limit) return;
  const std::size_t room = limit - text.size();
  std::vector<engine::text::DecodedChar> chars = engine::text::decode_utf8(addition);
  std::size_t fitting = 0;
  // With room for 4 bytes, "abcé" has character ends 1, 2, 3 and 5, so only "abc" is appended.
  for (std::size_t i = 0; i < chars.size(); ++i) {
    std::size_t end = char_end(chars, i, addition.size());
    if (end > room) break;
    fitting = end;
  }
  text.append(addition.substr(0, fitting));
}

}  // namespace client::ui
