#pragma once
// Rasterised glyphs packed into one coverage bitmap (one byte per texel) that the renderer
// uploads as an R8 image. Glyphs are added on first use; when the atlas is full at its largest
// size it starts over empty and says so through its generation, so users drop cached positions.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/ui/font_library.hpp"

namespace engine::ui {

struct AtlasGlyph {
  std::uint16_t x = 0, y = 0, width = 0, height = 0;  // texels in the atlas
  std::int16_t left = 0;  // bitmap's left edge from the pen position, pixels
  std::int16_t top = 0;   // bitmap's top edge above the baseline, pixels
};

class GlyphAtlas {
 public:
  GlyphAtlas() : GlyphAtlas(512, 512, 4096) {}
  GlyphAtlas(std::uint32_t width, std::uint32_t height, std::uint32_t max_height = 4096);

  // The glyph rasterised at `pixel_size` (physical pixels per em); nullptr when it cannot be
  // rasterised. An empty glyph (a space) has zero size.
  const AtlasGlyph* get(FontLibrary& fonts, FontId font, std::uint32_t glyph, float pixel_size);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  // Grows with every change of the pixels (new glyph, growth, reset).
  std::uint64_t version() const { return version_; }
  // Grows when the atlas was emptied; glyph positions from before are void.
  std::uint64_t generation() const { return generation_; }

 private:
  struct Key {
    std::uint64_t font;         // the font id's bits: a font loaded into a freed one's slot differs
    std::uint32_t glyph, size;  // size in quarter pixels
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return (std::size_t(k.font) * 0x9E3779B97F4A7C15ull) ^ (std::size_t(k.glyph) << 20) ^ k.size;
    }
  };
  bool place(std::uint32_t w, std::uint32_t h, std::uint32_t& x, std::uint32_t& y);
  void reset();

  std::uint32_t width_, height_, initial_height_, max_height_;
  std::vector<std::uint8_t> pixels_;
  std::unordered_map<Key, AtlasGlyph, KeyHash> glyphs_;
  std::uint32_t shelf_x_ = 0, shelf_y_ = 0, shelf_height_ = 0;
  std::uint64_t version_ = 1;
  std::uint64_t generation_ = 0;
};

}  // namespace engine::ui
