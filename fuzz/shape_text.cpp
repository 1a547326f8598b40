// Text from outside (server names, chat, player names) shaped and laid into glyphs: any bytes,
// any length, with glyph fallback across fonts and a rasterised atlas.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/font_library.hpp"
#include "engine/ui/glyph_atlas.hpp"
#include "engine/ui/text_shaping.hpp"
#include "fuzz/seed_writer.hpp"

namespace {

std::vector<std::vector<std::uint8_t>> seeds() {
  std::vector<std::vector<std::uint8_t>> out;
  for (std::string text :
       {std::string("Player discretion is advised."),
        std::string("\xE2\x9A\xA0 warn \xE2\x86\xBB retry \xE2\x9C\x97 no"),
        std::string("line one\nline two\n\n"),
        std::string("a\xFF\xC0\xAF"
                    "b"),
        std::string("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xE4\xBD\xA0\xE5\xA5\xBD")}) {
    out.emplace_back(text.begin(), text.end());
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quarvel::fuzz::write_seeds_if_asked(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static engine::assets::Assets<engine::ui::Font> loaded;
  static engine::ui::DefaultFont default_font;
  static engine::ui::FontLibrary fonts(loaded, default_font);
  static engine::ui::GlyphAtlas atlas(256, 256, 1024);
  // The first byte picks the size, so small and large glyphs both reach the atlas; the second,
  // a wrap width (0: none), so lines break within words and at blanks too.
  const float font_size = size > 0 ? 4.0f + data[0] % 96 : 20.0f;
  const float wrap_width = size > 1 ? static_cast<float>(data[1] % 64) * 4.0f : 0.0f;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  engine::ui::ShapedText shaped = engine::ui::shape_text(
      fonts, text,
      engine::ui::TextStyle{{}, font_size, 1.2f, engine::ui::Justify::Left, wrap_width});
  for (const engine::ui::ShapedGlyph& glyph : shaped.glyphs) {
    atlas.get(fonts, glyph.font, glyph.glyph, font_size);
  }
  return 0;
}
