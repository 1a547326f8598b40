#include <gtest/gtest.h>

#include "engine/text/case_mapping.hpp"

namespace engine::text {
namespace {

TEST(CaseMapping, UpperCaseUsesTheFullMappings) {
  const struct {
    char32_t code_point;
    const char* upper;
  } cases[] = {
      {U'a', "A"},           {U'Z', "Z"}, {U'1', "1"}, {U'\u00E9', "\u00C9"},  // é
      {U'\u00DF', "SS"},      // ß: one character becomes two
      {U'\uFB01', "FI"},      // the fi ligature
      {U'\u03C9', "\u03A9"},  // ω
      {U'\u4E2D', "\u4E2D"},  // no case
  };
  for (const auto& c : cases) EXPECT_EQ(upper_case(c.code_point), c.upper) << int(c.code_point);
}

}  // namespace
}  // namespace engine::text
