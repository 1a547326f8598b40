#pragma once
// The fonts text is drawn with: the loaded `Font` assets and the default font, with the
// fallbacks that shaping and the glyph atlas need. A view over the `Assets<Font>` and
// `DefaultFont` resources, made where it is used.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/assets.hpp"
#include "engine/ui/font.hpp"

namespace engine::ui {

// The system font used when a text names none (installed with the DejaVu package).
inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Resource: the default font, read on first use (a failure is logged once).
struct DefaultFont {
  FontHandle handle;
  bool tried = false;
};

class FontLibrary {
 public:
  FontLibrary(assets::Assets<Font>& fonts, DefaultFont& default_font)
      : fonts_(&fonts), default_(&default_font) {}

  // Reads a font now, on this thread (the default font, tests); apps load fonts through the
  // asset server instead.
  std::expected<FontHandle, std::string> load_file(const std::filesystem::path& path);
  std::expected<FontHandle, std::string> load_memory(std::vector<std::uint8_t> bytes);
  bool contains(FontId font) const { return fonts_->contains(font); }

  // The default font, loaded on first use; invalid when the system lacks it.
  FontId default_font();
  // `font` when it is loaded (a font still loading is not), else the default font.
  FontId resolve(FontId font);

  // The font that draws `code_point`: `font` itself, else the default font, else the first
  // loaded font that has it, else `font` (which then shows its missing-glyph box).
  FontId font_for(FontId font, char32_t code_point);
  bool has_glyph(FontId font, char32_t code_point) const;
  FontMetrics metrics(FontId font, float size) const;

  // Backend objects for the shaper and the atlas; null for a font that is not loaded.
  hb_font_t* harfbuzz_font(FontId font) const;
  FT_FaceRec_* freetype_face(FontId font) const;
  unsigned units_per_em(FontId font) const;

 private:
  assets::Assets<Font>* fonts_;
  DefaultFont* default_;
};

}  // namespace engine::ui
