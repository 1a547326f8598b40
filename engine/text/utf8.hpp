#pragma once
// UTF-8: checking that bytes are well formed, decoding any bytes (each malformed sequence
// becomes one U+FFFD) and encoding code points. Outside input (server text, file names, pasted
// text, settings files) passes through here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::text {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

struct DecodedChar {
  char32_t code_point;
  std::uint32_t byte_offset;  // where its bytes start in the input
};

// Whether the bytes are well-formed UTF-8: no overlong forms, surrogates, code points past
// U+10FFFF or cut sequences.
bool is_valid_utf8(std::string_view text);

// Each malformed sequence (bad lead or continuation byte, overlong form, surrogate, value past
// U+10FFFF, truncation) becomes one U+FFFD.
std::vector<DecodedChar> decode_utf8(std::string_view text);
// The same into `out` (replacing what it held), which keeps its capacity.
void decode_utf8(std::string_view text, std::vector<DecodedChar>& out);

// Appends the UTF-8 bytes of `code_point`.
void append_utf8(std::string& out, char32_t code_point);

// The longest start of `text` within `max_bytes` that ends at a character's end (malformed
// bytes stay as they are); reads only the bytes around the cut.
std::string_view whole_character_prefix(std::string_view text, std::size_t max_bytes);

// `text` with every malformed sequence replaced by U+FFFD (for logs and display).
std::string sanitize_utf8(std::string_view text);

}  // namespace engine::text
