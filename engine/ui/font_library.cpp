#include "engine/ui/font_library.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <fstream>
#include <iterator>

#include "engine/log/log.hpp"

namespace engine::ui {

struct FontLibrary::Impl {
  struct Font {
    std::vector<std::uint8_t> bytes;  // FreeType and HarfBuzz read from it, never copy it
    FT_Face face = nullptr;
    hb_blob_t* blob = nullptr;
    hb_face_t* hb_face = nullptr;
    hb_font_t* hb_font = nullptr;
    unsigned upem = 1000;
  };
  FT_Library freetype = nullptr;
  std::vector<std::unique_ptr<Font>> fonts;
  FontHandle default_font;
  bool default_tried = false;

  ~Impl() {
    for (auto& font : fonts) {
      hb_font_destroy(font->hb_font);
      hb_face_destroy(font->hb_face);
      hb_blob_destroy(font->blob);
      FT_Done_Face(font->face);
    }
    if (freetype) FT_Done_FreeType(freetype);
  }
  const Font* get(FontHandle handle) const {
    return handle.id < fonts.size() ? fonts[handle.id].get() : nullptr;
  }
};

FontLibrary::FontLibrary() : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->freetype) != 0) {
    impl_->freetype = nullptr;
    log::error("engine::ui::font", "FreeType could not start; text will not be drawn");
  }
}
FontLibrary::~FontLibrary() = default;
FontLibrary::FontLibrary(FontLibrary&&) noexcept = default;
FontLibrary& FontLibrary::operator=(FontLibrary&&) noexcept = default;

std::expected<FontHandle, std::string> FontLibrary::load_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot open " + path.string());
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected("cannot read " + path.string());
  return load_memory(std::move(bytes));
}

std::expected<FontHandle, std::string> FontLibrary::load_memory(std::vector<std::uint8_t> bytes) {
  if (!impl_->freetype) return std::unexpected("no font engine");
  auto font = std::make_unique<Impl::Font>();
  font->bytes = std::move(bytes);
  if (font->bytes.empty()) return std::unexpected("empty font data");
  if (FT_New_Memory_Face(impl_->freetype, font->bytes.data(),
                         static_cast<FT_Long>(font->bytes.size()), 0, &font->face) != 0)
    return std::unexpected("not a font");
  if (!FT_IS_SCALABLE(font->face)) {
    FT_Done_Face(font->face);
    return std::unexpected("not a scalable font");
  }
  font->blob = hb_blob_create(reinterpret_cast<const char*>(font->bytes.data()),
                              static_cast<unsigned>(font->bytes.size()),
                              HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  font->hb_face = hb_face_create(font->blob, 0);
  font->hb_font = hb_font_create(font->hb_face);
  font->upem = hb_face_get_upem(font->hb_face);
  if (font->upem == 0) font->upem = 1000;
  // Shaping at the em size keeps results in font units; callers scale them to any size.
  hb_font_set_scale(font->hb_font, static_cast<int>(font->upem), static_cast<int>(font->upem));
  impl_->fonts.push_back(std::move(font));
  return FontHandle{static_cast<std::uint32_t>(impl_->fonts.size() - 1)};
}

bool FontLibrary::contains(FontHandle font) const { return impl_->get(font) != nullptr; }

FontHandle FontLibrary::default_font() {
  if (!impl_->default_tried) {
    impl_->default_tried = true;
    auto loaded = load_file(kDefaultFontPath);
    if (loaded)
      impl_->default_font = *loaded;
    else
      log::error("engine::ui::font", "Default font {} unavailable: {}", kDefaultFontPath,
                 loaded.error());
  }
  return impl_->default_font;
}

FontHandle FontLibrary::resolve(FontHandle font) {
  return contains(font) ? font : default_font();
}

bool FontLibrary::has_glyph(FontHandle font, char32_t code_point) const {
  const Impl::Font* f = impl_->get(font);
  hb_codepoint_t glyph = 0;
  return f && hb_font_get_nominal_glyph(f->hb_font, code_point, &glyph) && glyph != 0;
}

FontHandle FontLibrary::font_for(FontHandle font, char32_t code_point) {
  font = resolve(font);
  if (has_glyph(font, code_point)) return font;
  const FontHandle fallback = default_font();
  if (fallback != font && has_glyph(fallback, code_point)) return fallback;
  for (std::uint32_t i = 0; i < impl_->fonts.size(); ++i)
    if (has_glyph(FontHandle{i}, code_point)) return FontHandle{i};
  return font;
}

FontMetrics FontLibrary::metrics(FontHandle font, float size) const {
  const Impl::Font* f = impl_->get(font);
  if (!f) return {0.8f * size, -0.2f * size};
  hb_font_extents_t extents{};
  hb_font_get_h_extents(f->hb_font, &extents);
  const float scale = size / static_cast<float>(f->upem);
  return {static_cast<float>(extents.ascender) * scale,
          static_cast<float>(extents.descender) * scale};
}

hb_font_t* FontLibrary::harfbuzz_font(FontHandle font) const {
  const Impl::Font* f = impl_->get(font);
  return f ? f->hb_font : nullptr;
}

FT_FaceRec_* FontLibrary::freetype_face(FontHandle font) const {
  const Impl::Font* f = impl_->get(font);
  return f ? f->face : nullptr;
}

unsigned FontLibrary::units_per_em(FontHandle font) const {
  const Impl::Font* f = impl_->get(font);
  return f ? f->upem : 1000;
}

}  // namespace engine::ui
