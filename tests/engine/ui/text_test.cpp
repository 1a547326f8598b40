#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/ui/font_library.hpp"
#include "engine/ui/glyph_atlas.hpp"
#include "engine/ui/text_shaping.hpp"

namespace engine::ui {
namespace {

constexpr const char* kMathFont = "/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf";

class TextTest : public ::testing::Test {
 protected:
  assets::Assets<Font> loaded;
  DefaultFont default_font;
  FontLibrary fonts{loaded, default_font};
  FontId sans = fonts.default_font();
};

TEST_F(TextTest, MeasuresWithTheFontsAdvancesAndLineHeight) {
  ASSERT_TRUE(sans.is_valid());
  // DejaVu Sans advances of Q u a r v e l add up to 8048 of 2048 units per em.
  const ShapedText one = shape_text(fonts, "Quarvel", {sans, 34});
  EXPECT_NEAR(one.size.width, 8048.0f * 34 / 2048, 0.01f);
  EXPECT_NEAR(one.size.height, 40.8f, 0.001f);
  ASSERT_EQ(one.glyphs.size(), 7u);
  EXPECT_GT(one.glyphs[0].y, 17.0f);  // the baseline sits below the middle of the line
  EXPECT_LT(one.glyphs[0].y, 40.8f);

  const ShapedText empty = shape_text(fonts, "", {sans, 17});
  EXPECT_EQ(empty.size, (Size{0, 0}));

  // Lines break at "\n" only; a centred short line moves right by half the difference.
  const TextStyle centred{sans, 20, 1.2f, Justify::Center};
  const ShapedText lines = shape_text(fonts, "wide line\nab\n", centred);
  EXPECT_NEAR(lines.size.height, 3 * 24.0f, 0.001f);
  const float wide = shape_text(fonts, "wide line", {sans, 20}).size.width;
  const float narrow = shape_text(fonts, "ab", {sans, 20}).size.width;
  EXPECT_FLOAT_EQ(lines.size.width, wide);
  const ShapedGlyph& a = lines.glyphs[9];
  EXPECT_NEAR(a.x, (wide - narrow) / 2.0f, 0.01f);
  EXPECT_NEAR(a.y - lines.glyphs[0].y, 24.0f, 0.001f);
}

// Lines wider than the wrap width break after their last blank, or within a word that has no
// room of its own; each visual line starts at the left edge one line height lower.
TEST_F(TextTest, WrapsAtBlanksWithinTheWrapWidth) {
  const auto width = [&](const char* text) {
    return shape_text(fonts, text, {sans, 20}).size.width;
  };
  const auto wrapped = [&](const char* text, float wrap, Justify justify = Justify::Left) {
    return shape_text(fonts, text, {sans, 20, 1.2f, justify, wrap});
  };
  struct Case {
    const char* text;
    float wrap;
    std::vector<std::size_t> line_starts;  // glyph index of each visual line's first glyph
    float width;
  };
  const float two_words = width("aaa bbb");
  const float half_word = width("abcde");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"aaa bbb ccc", two_words + 0.5f, {0, 8}, two_words},
      {"aaa bbb ccc", width("bbb") + 0.5f, {0, 4, 8}, width("bbb")},  // b is the widest
      {"abcdefghij", half_word + 0.5f, {0, 5}, half_word},
      {"aaa bbb\nccc dd", width("aaa bbb") - 0.5f, {0, 4, 7}, width("ccc dd")},
      {"aaa bbb ccc", 0.0f, {0}, width("aaa bbb ccc")},
      {"aaa bbb ccc", nan, {0}, width("aaa bbb ccc")},
      {"aaa bbb ccc", 1e9f, {0}, width("aaa bbb ccc")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " within " << c.wrap);
    const ShapedText text = wrapped(c.text, c.wrap);
    EXPECT_NEAR(text.size.width, c.width, 0.01f);
    EXPECT_NEAR(text.size.height, 24.0f * static_cast<float>(c.line_starts.size()), 0.001f);
    for (std::size_t l = 0; l < c.line_starts.size(); ++l) {
      const ShapedGlyph& first = text.glyphs.at(c.line_starts[l]);
      EXPECT_NEAR(first.x, 0.0f, 1.0f) << "line " << l;  // the glyph's own bearing at most
      EXPECT_NEAR(first.y - text.glyphs[0].y, 24.0f * static_cast<float>(l), 0.001f);
    }
  }
  // A centred wrapped line is centred on the widest one.
  const ShapedText centred = wrapped("aaa bbb cc", two_words + 0.5f, Justify::Center);
  EXPECT_NEAR(centred.glyphs[8].x - shape_text(fonts, "cc", {sans, 20}).glyphs[0].x,
              (two_words - width("cc")) / 2.0f, 0.01f);
}

// One shaper shaping text after text into one result: each comes out as if shaped alone, with
// nothing left from a longer, wrapped or centred text before it.
TEST_F(TextTest, AShaperUsedAgainGivesWhatAFreshOneGives) {
  const TextStyle plain{sans, 20};
  const TextStyle centred_within_60{sans, 20, 1.2f, Justify::Center, 60.0f};
  const std::pair<std::string, TextStyle> texts[] = {
      {"aaa bbb ccc ddd eee\nff", centred_within_60},
      {"ab", plain},
      {"", plain},
      {"fps: 59.9\nping: 12.0", plain},
      {"text", {sans, -5}},  // no size: nothing
      {"x\u0301y", {sans, 14, 1.0f, Justify::Center}},
      {"aaa bbb", centred_within_60},
  };
  TextShaper shaper;
  ShapedText reused;
  for (const auto& [text, style] : texts) {
    SCOPED_TRACE(text);
    shaper.shape(fonts, text, style, reused);
    const ShapedText alone = shape_text(fonts, text, style);
    EXPECT_EQ(reused.size, alone.size);
    EXPECT_EQ(reused.font_size, alone.font_size);
    EXPECT_EQ(reused.glyphs, alone.glyphs);
  }
}

TEST_F(TextTest, MissingGlyphsComeFromAnotherFont) {
  auto math = fonts.load_file(kMathFont);
  ASSERT_TRUE(math.has_value()) << math.error();
  ASSERT_FALSE(fonts.has_glyph(*math, U'\u26A0'));
  const ShapedText text = shape_text(fonts, "A\u26A0\u2717", {*math, 20});
  ASSERT_EQ(text.glyphs.size(), 3u);
  EXPECT_EQ(text.glyphs[0].font, math->id());
  EXPECT_EQ(text.glyphs[1].font, sans);
  EXPECT_EQ(text.glyphs[2].font, sans);
  EXPECT_NE(text.glyphs[1].glyph, 0u);
}

TEST_F(TextTest, FontErrorsAreValues) {
  EXPECT_FALSE(fonts.load_file("/nonexistent/font.ttf").has_value());
  EXPECT_FALSE(fonts.load_memory({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}).has_value());
  EXPECT_FALSE(fonts.load_memory({}).has_value());
  // An unknown handle draws with the default font.
  EXPECT_EQ(fonts.resolve(FontId{12345, 0}), sans);
}

TEST_F(TextTest, AnyInputLaysOutWithoutCrashing) {
  std::string long_line;
  for (int i = 0; i < 10000; ++i) long_line.push_back(static_cast<char>('a' + i % 26));
  const ShapedText shaped = shape_text(fonts, long_line, {sans, 13});
  EXPECT_EQ(shaped.glyphs.size(), 10000u);
  EXPECT_GT(shaped.size.width, 10000.0f * 3);

  std::string noise;
  for (int i = 0; i < 10000; ++i) noise.push_back(static_cast<char>((i * 7919 + 13) % 256));
  const std::vector<std::pair<std::string, TextStyle>> inputs = {
      {noise, {sans, 13}},
      {"\n\n\n", {sans, 13}},
      {"\r\n\t\x01\x7F", {sans, 13}},
      {"\u0301\u0301 combining marks without base", {sans, 13}},
      {"\u202Eright to left override \u05E9\u05DC\u05D5\u05DD", {sans, 13}},
      {"text", {sans, -5}},
      {"text", {sans, std::numeric_limits<float>::quiet_NaN()}},
      {"text", {sans, 1e9f, std::numeric_limits<float>::infinity()}},
  };
  GlyphAtlas atlas;
  for (const auto& [text, style] : inputs) {
    const ShapedText t = shape_text(fonts, text, style);
    EXPECT_TRUE(std::isfinite(t.size.width) && std::isfinite(t.size.height));
    for (const ShapedGlyph& g : t.glyphs) atlas.get(fonts, g.font, g.glyph, t.font_size);
  }
}

TEST_F(TextTest, AtlasRasterisesOnceAndStartsOverWhenFull) {
  GlyphAtlas atlas(64, 64, 128);
  const ShapedText text = shape_text(fonts, "W", {sans, 24});
  const std::uint64_t before = atlas.version();
  const AtlasGlyph* w = atlas.get(fonts, text.glyphs[0].font, text.glyphs[0].glyph, 24);
  ASSERT_NE(w, nullptr);
  EXPECT_GT(w->width, 10);
  EXPECT_GT(w->top, 10);
  int covered = 0;
  for (int y = w->y; y < w->y + w->height; ++y)
    for (int x = w->x; x < w->x + w->width; ++x) covered += atlas.pixels()[y * 64 + x] > 128;
  EXPECT_GT(covered, 20);
  const std::uint64_t after = atlas.version();
  EXPECT_GT(after, before);
  EXPECT_EQ(atlas.get(fonts, text.glyphs[0].font, text.glyphs[0].glyph, 24), w);
  EXPECT_EQ(atlas.version(), after) << "a cached glyph changes nothing";

  // Large glyphs fill the 64x128 atlas quickly; it starts over instead of failing.
  const ShapedText many = shape_text(fonts, "ABCDEFGHIJKLMNOP", {sans, 40});
  for (const ShapedGlyph& g : many.glyphs)
    EXPECT_NE(atlas.get(fonts, g.font, g.glyph, 40), nullptr);
  EXPECT_GT(atlas.generation(), 0u);
  EXPECT_EQ(atlas.get(fonts, sans, 36, 600), nullptr) << "larger than the atlas";
}

}  // namespace
}  // namespace engine::ui
