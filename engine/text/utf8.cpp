/*
 * Validates, decodes, encodes and cuts UTF-8 text. decode_utf8 reports no error but puts a
 * replacement character where bytes are malformed, and append_utf8 turns code points back into
 * bytes. sanitize_utf8 joins the two when is_valid_utf8 refuses a text, so validator and decoder
 * must agree on what is well formed.
 */
#include "engine/text/utf8.hpp"

#include <cstring>

namespace engine::text {

bool is_valid_utf8(std::string_view text) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    // Most text is ASCII: skip it eight bytes at a time.
    if (size - i >= 8) {
      std::uint64_t chunk;
      // memcpy reads eight bytes at any alignment. The mask tests the top bit of each byte, so
      // byte order does not matter.
      std::memcpy(&chunk, data + i, 8);
      if ((chunk & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char lead = data[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      return false;
    }
    // Checked before the bytes after the lead are read; a character cut off by the end of the text
    // is invalid.
    if (size - i < length) return false;
    if (data[i + 1] < low || data[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if ((data[i + k] & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

std::vector<DecodedChar> decode_utf8(std::string_view text) {
  std::vector<DecodedChar> out;
  decode_utf8(text, out);
  return out;
}

void decode_utf8(std::string_view text, std::vector<DecodedChar>& out) {
  out.clear();
  // One entry per byte is the most there can be, so the loop never reallocates.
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
    // The smallest value that needs this length. C0 80 decodes to 0, below 0x80, and is replaced
    // as overlong.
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
    // Stops at the first byte that is no continuation, which is then decoded by itself: E2 82 41
    // gives a replacement at offset 0 and 'A' at offset 2.
    while (taken < length && i + taken < size && (bytes[i + taken] & 0xC0) == 0x80) {
      // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      value = (value << 6) | (bytes[i + taken] & 0x3F);
      ++taken;
    }
    const bool valid = taken == length && value >= minimum && value <= 0x10FFFF &&
                       !(value >= 0xD800 && value <= 0xDFFF);
    out.push_back({valid ? value : kReplacementCharacter, start});
    i += static_cast<std::size_t>(taken);
  }
}

// The range is not checked, so the caller must pass a code point up to 0x10FFFF that is no
// surrogate.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string_view whole_character_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // Back over the continuation bytes (10xxxxxx) of the character that the cut splits.
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  // For the bytes 61 E2 82 AC and a limit of 3, the cut moves back from 3 to 1 and only 61 is
  // kept.
  return text.substr(0, end);
}

std::string sanitize_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  // A replacement takes three bytes, so the result can be longer than the input: a lone FF becomes
  // EF BF BD.
  for (const DecodedChar& c : decode_utf8(text)) append_utf8(out, c.code_point);
  return out;
}

}  // namespace engine::text
