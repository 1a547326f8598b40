#pragma once
// UTF-8 decoding that accepts any bytes: each malformed sequence (bad lead or continuation
// byte, overlong form, surrogate, value past U+10FFFF, truncation) becomes one U+FFFD.

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine::ui {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

struct DecodedChar {
  char32_t code_point;
  std::uint32_t byte_offset;  // where its bytes start in the input
};

std::vector<DecodedChar> decode_utf8(std::string_view text);

}  // namespace engine::ui
