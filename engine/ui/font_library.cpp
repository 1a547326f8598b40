/*
 * Loads fonts into the store behind fonts_ and answers queries by id. Both loaders end in
 * Font::from_bytes and pass its error text up. resolve and font_for may load the default font on
 * first need; the const queries never load, and give fixed values, false or null for an id that
 * isn't found.
 */
#include "engine/ui/font_library.hpp"

#include "engine/assets/read_file.hpp"
#include "engine/log/log.hpp"

namespace engine::ui {

std::expected<FontHandle, std::string> FontLibrary::load_file(const std::filesystem::path& path) {
  auto bytes = assets::read_file_bytes(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return load_memory(std::move(*bytes));
}

std::expected<FontHandle, std::string> FontLibrary::load_memory(std::vector<std::uint8_t> bytes) {
  auto font = Font::from_bytes(std::move(bytes));
  if (!font) return std::unexpected(std::move(font.error()));
  return fonts_->add(std::move(*font));
}

FontId FontLibrary::default_font() {
  if (!default_->tried) {
    // Set before the load, so a failure is logged once and not retried; later calls return the
    // handle still unset.
    default_->tried = true;
    auto loaded = load_file(kDefaultFontPath);
    if (loaded) {
      default_->handle = std::move(*loaded);
    } else {
      log::error("engine::ui::font", "Default font {} unavailable: {}", kDefaultFontPath,
                 loaded.error());
    }
  }
  return default_->handle;
}

FontId FontLibrary::resolve(FontId font) {
  return contains(font) ? font : default_font();
}

bool FontLibrary::has_glyph(FontId font, char32_t code_point) const {
  const Font* found = fonts_->get(font);
  return found && found->has_glyph(code_point);
}

FontId FontLibrary::font_for(FontId font, char32_t code_point) {
  font = resolve(font);
  if (has_glyph(font, code_point)) return font;
  const FontId fallback = default_font();
  if (fallback != font && has_glyph(fallback, code_point)) return fallback;
  FontId found_in;
  // Last resort after the requested and default fonts. The loop visits each font, so the is_valid
  // test keeps the first match from being overwritten.
  fonts_->for_each([&](FontId id, const Font& candidate) {
    if (!found_in.is_valid() && candidate.has_glyph(code_point)) found_in = id;
  });
  // The font returned here may lack the glyph.
  return found_in.is_valid() ? found_in : font;
}

FontMetrics FontLibrary::metrics(FontId font, float size) const {
  const Font* found = fonts_->get(font);
  // For an unknown id at size 20 this gives ascender 16 and descender -4.
  return found ? found->metrics(size) : FontMetrics{0.8f * size, -0.2f * size};
}

hb_font_t* FontLibrary::harfbuzz_font(FontId font) const {
  const Font* found = fonts_->get(font);
  return found ? found->harfbuzz_font() : nullptr;
}

FT_FaceRec_* FontLibrary::freetype_face(FontId font) const {
  const Font* found = fonts_->get(font);
  return found ? found->freetype_face() : nullptr;
}

unsigned FontLibrary::units_per_em(FontId font) const {
  const Font* found = fonts_->get(font);
  return found ? found->units_per_em() : 1000;
}

}  // namespace engine::ui
