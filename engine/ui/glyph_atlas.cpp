/*
 * Rasterises glyphs with FreeType when they are first asked for and packs their coverage bitmaps
 * side by side on shelves in one buffer. get() answers from the cache or renders, then asks
 * place() for room. If the atlas is full, reset() empties it and get() tries once more, so any
 * call may void positions handed out earlier.
 */
#include "engine/ui/glyph_atlas.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "engine/log/log.hpp"

namespace engine::ui {
namespace {
constexpr std::uint32_t kPadding = 1;  // keeps linear sampling from bleeding between glyphs
}

GlyphAtlas::GlyphAtlas(std::uint32_t width, std::uint32_t height, std::uint32_t max_height)
    : width_(width),
      height_(height),
      initial_height_(height),
      max_height_(std::max(height, max_height)),
      pixels_(std::size_t(width) * height, 0) {}

void GlyphAtlas::reset() {
  log::warn("engine::ui::atlas", "Glyph atlas full at {}x{}; starting over", width_, height_);
  glyphs_.clear();
  height_ = initial_height_;
  pixels_.assign(std::size_t(width_) * height_, 0);
  shelf_x_ = shelf_y_ = shelf_height_ = 0;
  ++generation_;
  ++version_;
}

// Fills the current shelf from the left and opens a new one below it when the row is full. Only
// the height grows, so glyphs already placed keep their offsets in the buffer. A failure after the
// first check may leave the shelf moved and the height grown; reset() undoes both.
bool GlyphAtlas::place(std::uint32_t w, std::uint32_t h, std::uint32_t& x, std::uint32_t& y) {
  if (w + kPadding > width_ || h + kPadding > max_height_) return false;
  if (shelf_x_ + w + kPadding > width_) {
    shelf_y_ += shelf_height_;
    shelf_x_ = 0;
    shelf_height_ = 0;
  }
  while (shelf_y_ + h + kPadding > height_) {
    if (height_ * 2 > max_height_) return false;
    height_ *= 2;
    pixels_.resize(std::size_t(width_) * height_, 0);
  }
  x = shelf_x_;
  y = shelf_y_;
  shelf_x_ += w + kPadding;
  shelf_height_ = std::max(shelf_height_, h + kPadding);
  return true;
}

const AtlasGlyph* GlyphAtlas::get(FontLibrary& fonts, FontId font, std::uint32_t glyph,
                                  float pixel_size) {
  if (!(pixel_size > 0.0f) || pixel_size > 2048.0f) return nullptr;
  // Rounding to quarter pixels lets near-equal sizes share an entry: 13.1 becomes 52, and 52 * 16
  // = 832 in FreeType's 1/64 units is 13 pixels, since a point is a pixel at 72 dpi.
  const Key key{font.bits(), glyph, static_cast<std::uint32_t>(std::lround(pixel_size * 4.0f))};
  if (auto found = glyphs_.find(key); found != glyphs_.end()) return &found->second;

  FT_Face face = fonts.freetype_face(font);
  if (!face) return nullptr;
  if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(key.size) * 16, 72, 72) != 0 ||
      FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0 ||
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
    return nullptr;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.width > 0) return nullptr;

  AtlasGlyph entry;
  entry.width = static_cast<std::uint16_t>(bitmap.width);
  entry.height = static_cast<std::uint16_t>(bitmap.rows);
  entry.left = static_cast<std::int16_t>(face->glyph->bitmap_left);
  entry.top = static_cast<std::int16_t>(face->glyph->bitmap_top);
  if (entry.width > 0 && entry.height > 0) {
    std::uint32_t x = 0, y = 0;
    if (!place(entry.width, entry.height, x, y)) {
      if (entry.width + kPadding > width_ || entry.height + kPadding > max_height_)
        return nullptr;  // larger than the atlas itself
      reset();
      if (!place(entry.width, entry.height, x, y)) return nullptr;
    }
    entry.x = static_cast<std::uint16_t>(x);
    entry.y = static_cast<std::uint16_t>(y);
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      // Source rows lie pitch bytes apart, which can differ from the width.
      const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
      std::copy(src, src + bitmap.width, pixels_.begin() + std::ptrdiff_t(y + row) * width_ + x);
    }
    ++version_;
  }
  // The pointer survives later insertions but not reset(). Empty glyphs are cached too, while
  // failures are tried again on each call.
  return &glyphs_.emplace(key, entry).first->second;
}

}  // namespace engine::ui
