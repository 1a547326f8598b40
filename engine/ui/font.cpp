/*
 * Turns the bytes of a font file into a FreeType face and a HarfBuzz font that read the same
 * buffer, then answers glyph and metric queries from them. from_bytes fills a Face step by step
 * and wraps it in a Font only once complete; an early return destroys the partial Face. Queries
 * dereference face_ unchecked, so a moved-from Font must not be queried.
 */
#include "engine/ui/font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

namespace engine::ui {

struct Font::Face {
  std::vector<std::uint8_t> bytes;  // FreeType and HarfBuzz read from it, never copy it
  FT_Library freetype = nullptr;
  FT_Face face = nullptr;
  hb_blob_t* blob = nullptr;
  hb_face_t* hb_face = nullptr;
  hb_font_t* hb_font = nullptr;
  unsigned upem = 1000;

  // Each handle goes before what it was built on: HarfBuzz font, face, blob, then the FreeType
  // face before its library. The bytes outlive them all, since members are destroyed after this
  // body. HarfBuzz's destroy calls accept null, so a half-built Face is fine.
  ~Face() {
    hb_font_destroy(hb_font);
    hb_face_destroy(hb_face);
    hb_blob_destroy(blob);
    if (face) FT_Done_Face(face);
    if (freetype) FT_Done_FreeType(freetype);
  }
};

Font::Font(std::unique_ptr<Face> face) : face_(std::move(face)) {}
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;
Font::~Font() = default;

std::expected<Font, std::string> Font::from_bytes(std::vector<std::uint8_t> bytes) {
  if (bytes.empty()) return std::unexpected("empty font data");
  auto face = std::make_unique<Face>();
  face->bytes = std::move(bytes);
  if (FT_Init_FreeType(&face->freetype) != 0) {
    face->freetype = nullptr;
    return std::unexpected("no font engine");
  }
  if (FT_New_Memory_Face(face->freetype, face->bytes.data(),
                         static_cast<FT_Long>(face->bytes.size()), 0, &face->face) != 0) {
    face->face = nullptr;
    return std::unexpected("not a font");
  }
  if (!FT_IS_SCALABLE(face->face)) return std::unexpected("not a scalable font");
  face->blob = hb_blob_create(reinterpret_cast<const char*>(face->bytes.data()),
                              static_cast<unsigned>(face->bytes.size()), HB_MEMORY_MODE_READONLY,
                              nullptr, nullptr);
  face->hb_face = hb_face_create(face->blob, 0);
  face->hb_font = hb_font_create(face->hb_face);
  face->upem = hb_face_get_upem(face->hb_face);
  if (face->upem == 0) face->upem = 1000;
  // Shaping at the em size keeps results in font units; callers scale them to any size.
  hb_font_set_scale(face->hb_font, static_cast<int>(face->upem), static_cast<int>(face->upem));
  return Font(std::move(face));
}

bool Font::has_glyph(char32_t code_point) const {
  hb_codepoint_t glyph = 0;
  // Glyph 0 is the missing-glyph shape, so a mapping to it counts as absent.
  return hb_font_get_nominal_glyph(face_->hb_font, code_point, &glyph) && glyph != 0;
}

FontMetrics Font::metrics(float size) const {
  hb_font_extents_t extents{};
  hb_font_get_h_extents(face_->hb_font, &extents);
  // With upem 1000 and size 16 the scale is 0.016, so an ascender of 800 units gives 12.8 pixels.
  const float scale = size / static_cast<float>(face_->upem);
  return {static_cast<float>(extents.ascender) * scale,
          static_cast<float>(extents.descender) * scale};
}

hb_font_t* Font::harfbuzz_font() const {
  return face_->hb_font;
}
FT_FaceRec_* Font::freetype_face() const {
  return face_->face;
}
unsigned Font::units_per_em() const {
  return face_->upem;
}

}  // namespace engine::ui
