#pragma once
// Shaping and measuring of a text: UTF-8 in, positioned glyphs and the block's size out, in
// logical pixels. Lines break at "\n", and where a line would pass the style's wrap width, at its
// last blank (or within a word too long for a line of its own); each code point takes the first
// font that has it.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/text/utf8.hpp"
#include "engine/ui/font_library.hpp"
#include "engine/ui/val.hpp"

struct hb_buffer_t;

namespace engine::ui {

enum class Justify : unsigned char { Left, Center };

struct TextStyle {
  FontId font;  // invalid: the default font
  float font_size = 20.0f;
  float line_height = 1.2f;  // times the font size
  Justify justify = Justify::Left;
  float wrap_width = 0.0f;  // the widest a line may be; 0 (or not a number): no wrapping
  bool operator==(const TextStyle&) const = default;
};

struct ShapedGlyph {
  FontId font;
  std::uint32_t glyph = 0;
  float x = 0;  // pen position on the baseline, from the block's left edge
  float y = 0;  // baseline, from the block's top edge
  bool operator==(const ShapedGlyph&) const = default;
};

struct ShapedText {
  std::vector<ShapedGlyph> glyphs;
  Size size;  // widest line by the number of lines times the line height; empty text is 0x0
  float font_size = 0;
};

// Shapes with working lists kept from call to call: text that changes as it is shown (figures,
// a clock) is shaped again without allocating once its lists have grown to fit.
class TextShaper {
 public:
  // Replaces what `out` held; its glyph list keeps its capacity.
  void shape(FontLibrary& fonts, std::string_view text, const TextStyle& style, ShapedText& out);

 private:
  struct BufferDeleter {
    void operator()(hb_buffer_t* buffer) const;
  };
  std::unique_ptr<hb_buffer_t, BufferDeleter> buffer_;
  std::vector<text::DecodedChar> decoded_;
  std::vector<std::uint32_t> run_;
  std::vector<float> line_widths_;
  std::vector<std::size_t> line_starts_;  // index of each line's first glyph
  // Per glyph of the current line, for wrapping: pen position, advance, whether it is a blank.
  std::vector<float> pens_, advances_;
  std::vector<bool> blanks_;
};

// Shapes one text with lists of its own.
ShapedText shape_text(FontLibrary& fonts, std::string_view text, const TextStyle& style);

}  // namespace engine::ui
