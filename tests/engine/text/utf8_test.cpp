/*
 * Feeds raw bytes to the UTF-8 functions and checks what they accept, decode and repair.
 * Validation only answers yes or no, while decoding and sanitizing go on past bad bytes and put
 * U+FFFD in their place. Encoding is checked by decoding its own output.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/utf8.hpp"

namespace engine::text {
namespace {

TEST(Utf8, ValidityAcceptsWellFormedTextAndRefusesTheRest) {
  const struct {
    std::vector<unsigned char> bytes;
    bool valid;
  } cases[] = {
      {{}, true},
      {{'p', 'l', 'a', 'i', 'n', ' ', 'A', 'S', 'C', 'I', 'I'}, true},
      {{'Z', 'o', 0xC3, 0xAB}, true},                      // ë
      {{0xE2, 0x9C, 0x93}, true},                          // ✓
      {{0xF0, 0x9F, 0x98, 0x80}, true},                    // 😀
      {{0xF4, 0x8F, 0xBF, 0xBF}, true},                    // U+10FFFF
      {{0xC0, 0x80}, false},                               // overlong NUL
      {{0xE0, 0x80, 0xAF}, false},                         // overlong
      {{0xED, 0xA0, 0x80}, false},                         // surrogate
      {{0xF4, 0x90, 0x80, 0x80}, false},                   // past U+10FFFF
      {{0xE2, 0x9C}, false},                               // cut sequence
      {{'a', 'b', 'c', 'd', 'e', 'f', 'g', 0xFF}, false},  // after an ASCII run
      {{0x80}, false},                                     // lone continuation
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_valid_utf8({reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size()}), c.valid)
        << ::testing::PrintToString(c.bytes);
}

TEST(Utf8, MalformedSequencesBecomeOneReplacementEach) {
  struct Case {
    const char* name;
    // A std::string with an explicit length, as a plain literal would end at the embedded NUL.
    std::string bytes;
    std::u32string expected;
  };
  // A bad sequence gives one U+FFFD however many bytes it has, as ED A0 80 does, but FF and FE
  // can't start a sequence and count separately. An ASCII byte that cuts a sequence short is kept:
  // E2 9A z gives U+FFFD, then z.
  const std::vector<Case> cases = {
      {"ascii and multi-byte", "a\xC3\xA9\xE2\x9A\xA0\xF0\x9F\x98\x80", U"a\u00E9\u26A0\U0001F600"},
      {"lone continuation byte", "a\x80z", U"a\uFFFDz"},
      {"truncated at the end", "a\xF0\x9F\x98", U"a\uFFFD"},
      {"truncated before ascii", "\xE2\x9Az", U"\uFFFDz"},
      {"overlong slash", "\xC0\xAF", U"\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", U"\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD"},
      {"invalid lead bytes", "\xFF\xFE", U"\uFFFD\uFFFD"},
      {"embedded NUL", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
  };
  for (const Case& c : cases) {
    std::u32string got;
    for (const DecodedChar& d : decode_utf8(c.bytes)) got.push_back(d.code_point);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(Utf8, SanitizeKeepsValidTextAndReplacesTheRest) {
  EXPECT_EQ(sanitize_utf8("Zo\xC3\xAB \xE2\x9C\x93"), "Zo\xC3\xAB \xE2\x9C\x93");
  // The literals are split because a hex escape takes every hex digit after it, and b is one. EF
  // BF BD is U+FFFD in UTF-8.
  EXPECT_EQ(sanitize_utf8("a\xFF" "b\xE2\x9C"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  // One code point for each encoded length, from one to four bytes.
  for (char32_t c : {U'a', U'\u00E9', U'\u26A0', U'\U0001F600'}) {
    std::string encoded;
    append_utf8(encoded, c);
    ASSERT_EQ(decode_utf8(encoded).size(), 1u);
    EXPECT_EQ(decode_utf8(encoded)[0].code_point, c);
  }
}

}  // namespace
}  // namespace engine::text
