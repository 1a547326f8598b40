#pragma once
// A font: a face parsed from a font file's bytes, ready for shaping (HarfBuzz) and rasterising
// (FreeType). An asset, loaded through the asset server from ".ttf" and ".otf" files; each font
// keeps its own FreeType instance, so fonts are made on any thread.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/assets.hpp"

struct hb_font_t;
struct FT_FaceRec_;

namespace engine::ui {

// Vertical metrics in pixels for a given size; descender is negative (below the baseline).
struct FontMetrics {
  float ascender = 0, descender = 0;
};

class Font {
 public:
  // Errors (empty bytes, bytes that are no scalable font) come back as text for the log.
  static std::expected<Font, std::string> from_bytes(std::vector<std::uint8_t> bytes);

  Font(Font&&) noexcept;
  Font& operator=(Font&&) noexcept;
  ~Font();

  bool has_glyph(char32_t code_point) const;
  FontMetrics metrics(float size) const;
  hb_font_t* harfbuzz_font() const;
  FT_FaceRec_* freetype_face() const;
  unsigned units_per_em() const;

 private:
  struct Face;
  explicit Font(std::unique_ptr<Face> face);
  std::unique_ptr<Face> face_;
};

using FontHandle = assets::Handle<Font>;
using FontId = assets::AssetId<Font>;

}  // namespace engine::ui
