/*
 * Turns a string into positioned glyphs, one hard line at a time. Each line is split into runs of
 * a single font, HarfBuzz shapes each run, and the pen carries on from run to run. A line wider
 * than the wrap width is then cut into visual lines by moving glyphs already placed. Block size
 * and centering come last, since they need the width of each line.
 */
#include "engine/ui/text_shaping.hpp"

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/text/utf8.hpp"

namespace engine::ui {
namespace {

// Sizes beyond this are treated as this: larger glyphs only waste atlas space.
constexpr float kMaxFontSize = 512.0f;

bool is_mark(char32_t cp) {
  const auto category = hb_unicode_general_category(hb_unicode_funcs_get_default(), cp);
  // U+200D is a format character by category, so it is named here to keep joined sequences in one
  // run.
  return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
         category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
         category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK || cp == 0x200D || cp == 0xFE0F;
}

}  // namespace

void TextShaper::BufferDeleter::operator()(hb_buffer_t* buffer) const {
  hb_buffer_destroy(buffer);
}

ShapedText shape_text(FontLibrary& fonts, std::string_view text, const TextStyle& style) {
  ShapedText out;
  TextShaper().shape(fonts, text, style, out);
  return out;
}

void TextShaper::shape(FontLibrary& fonts, std::string_view text, const TextStyle& style,
                       ShapedText& out) {
  // Cleared before the checks, so each early return leaves an empty block of size 0x0.
  out.glyphs.clear();
  out.size = {};
  out.font_size = 0;
  float size = style.font_size;
  if (!(size > 0.0f)) return;  // also rejects NaN
  size = std::min(size, kMaxFontSize);
  out.font_size = size;
  if (text.empty()) return;
  const FontId primary = fonts.resolve(style.font);
  if (!primary.is_valid()) return;

  const float line_height =
      size * (std::isfinite(style.line_height) && style.line_height > 0 ? style.line_height : 1.2f);
  // The descender is negative below the baseline. With a line height of 24, ascender 16 and
  // descender -4, the leading is 24 - 20 = 4 and the baseline sits at 2 + 16 = 18.
  const FontMetrics metrics = fonts.metrics(primary, size);
  // Half the leading above and below the glyph box, as CSS lays out a line box.
  const float baseline_in_line =
      (line_height - (metrics.ascender - metrics.descender)) / 2.0f + metrics.ascender;

  // Room to spare: a text that grows by a few characters (a count reaching another digit) is
  // decoded without allocating again.
  if (decoded_.capacity() < text.size()) decoded_.reserve(2 * text.size());
  text::decode_utf8(text, decoded_);
  const std::vector<text::DecodedChar>& decoded = decoded_;
  if (!buffer_) buffer_.reset(hb_buffer_create());
  hb_buffer_t* buffer = buffer_.get();
  std::vector<std::uint32_t>& run = run_;
  std::vector<float>& line_widths = line_widths_;
  std::vector<std::size_t>& line_starts = line_starts_;
  line_widths.clear();
  line_starts.clear();
  // Negative and non-finite widths become 0, which turns wrapping off.
  const float wrap = std::isfinite(style.wrap_width) ? std::max(style.wrap_width, 0.0f) : 0.0f;
  std::vector<float>& pens = pens_;
  std::vector<float>& advances = advances_;
  std::vector<bool>& blanks = blanks_;

  std::size_t i = 0;
  int line = 0;
  // One pass per hard line, including an empty one after a final line break: "a\n" makes two lines
  // and counts twice in the height.
  while (true) {
    const std::size_t first = out.glyphs.size();
    pens.clear();
    advances.clear();
    blanks.clear();
    float pen = 0.0f;
    const float baseline = static_cast<float>(line) * line_height + baseline_in_line;
    while (i < decoded.size() && decoded[i].code_point != U'\n') {
      // Dropped without a glyph, so "\r\n" counts as one line break.
      if (decoded[i].code_point == U'\r') {
        ++i;
        continue;
      }
      // One run: consecutive code points drawn by the same font; marks stay with their base.
      const FontId font = fonts.font_for(primary, decoded[i].code_point);
      run.clear();
      run.push_back(decoded[i].code_point);
      ++i;
      while (i < decoded.size() && decoded[i].code_point != U'\n' &&
             decoded[i].code_point != U'\r') {
        const char32_t cp = decoded[i].code_point;
        // A mark leaves the run only when the run's font lacks it and the primary font has it.
        // Splitting it off otherwise would keep HarfBuzz from placing it on its base.
        const bool stays = is_mark(cp) ? fonts.has_glyph(font, cp) || !fonts.has_glyph(primary, cp)
                                       : fonts.font_for(primary, cp) == font;
        if (!stays) break;
        run.push_back(cp);
        ++i;
      }
      hb_buffer_clear_contents(buffer);
      hb_buffer_add_utf32(buffer, run.data(), static_cast<int>(run.size()), 0,
                          static_cast<int>(run.size()));
      // Script and direction are guessed from the buffer's contents, so this has to follow the add
      // and be repeated for each run.
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(fonts.harfbuzz_font(font), buffer, nullptr, 0);
      unsigned count = 0;
      const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
      const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
      // Converts font units to pixels: at size 20 with 1000 units per em the scale is 0.02, so an
      // advance of 500 moves the pen 10 px.
      const float scale = size / static_cast<float>(fonts.units_per_em(font));
      for (unsigned g = 0; g < count; ++g) {
        // After shaping, codepoint holds a glyph index. HarfBuzz offsets point up while y here
        // grows downward, hence the subtraction.
        out.glyphs.push_back({font, infos[g].codepoint,
                              pen + static_cast<float>(positions[g].x_offset) * scale,
                              baseline - static_cast<float>(positions[g].y_offset) * scale});
        const float advance = static_cast<float>(positions[g].x_advance) * scale;
        // The cluster is an index into run, which leads back from a glyph to its source character
        // even where shaping merged or reordered some.
        const char32_t source = infos[g].cluster < run.size() ? run[infos[g].cluster] : 0;
        pens.push_back(pen);
        advances.push_back(advance);
        blanks.push_back(source == U' ' || source == U'\t');
        pen += advance;
      }
    }
    if (wrap > 0.0f && pen > wrap) {
      // Greedy: a visual line takes glyphs while they fit, then breaks after its last blank
      // (which hangs unseen at its end) or, without one, before the glyph that does not fit.
      std::size_t start = 0, visual = 0;
      std::optional<std::size_t> blank;
      // Ends the visual line [start, end): its glyphs move left to begin at x = 0 and down by the
      // visual lines before it. Callers' arguments are worked out before start changes.
      const auto close = [&](std::size_t end, float width) {
        line_starts.push_back(first + start);
        line_widths.push_back(width);
        for (std::size_t k = start; k < end; ++k) {
          out.glyphs[first + k].x -= pens[start];
          out.glyphs[first + k].y += static_cast<float>(visual) * line_height;
        }
        start = end;
        ++visual;
        blank.reset();
      };
      for (std::size_t g = 0; g < pens.size(); ++g) {
        // A blank may hang past the edge: only what is seen has to fit.
        while (!blanks[g] && g > start && pens[g] + advances[g] - pens[start] > wrap) {
          if (blank)
            close(*blank + 1, pens[*blank] - pens[start]);
          else
            close(g, pens[g] - pens[start]);
        }
        if (blanks[g]) blank = g;
      }
      close(pens.size(), pen - pens[start]);
      // One less than the visual lines made, as the line break below adds the last one.
      line += static_cast<int>(visual) - 1;
    } else {
      line_starts.push_back(first);
      line_widths.push_back(pen);
    }
    if (i >= decoded.size()) break;
    ++i;  // the line break
    ++line;
  }

  // Each pass adds at least one width, so the list is not empty here.
  out.size.width = *std::max_element(line_widths.begin(), line_widths.end());
  out.size.height = static_cast<float>(line_widths.size()) * line_height;
  if (style.justify == Justify::Center) {
    for (std::size_t l = 0; l < line_widths.size(); ++l) {
      // A line ends where the next begins; the last runs to the end of the glyphs. Centering is
      // against the widest line, not the wrap width: 60 in a block of 100 shifts by 20.
      const std::size_t end = l + 1 < line_starts.size() ? line_starts[l + 1] : out.glyphs.size();
      const float shift = (out.size.width - line_widths[l]) / 2.0f;
      for (std::size_t g = line_starts[l]; g < end; ++g) out.glyphs[g].x += shift;
    }
  }
}

}  // namespace engine::ui
