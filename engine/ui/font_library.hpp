#pragma once
// Fonts loaded from files or memory, shared by text shaping (HarfBuzz) and glyph rasterising
// (FreeType). A resource of the UI; handles stay valid for the library's lifetime.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct hb_font_t;
struct FT_FaceRec_;

namespace engine::ui {

struct FontHandle {
  std::uint32_t id = UINT32_MAX;
  bool is_valid() const { return id != UINT32_MAX; }
  bool operator==(const FontHandle&) const = default;
};

// Vertical metrics in pixels for a given size; descender is negative (below the baseline).
struct FontMetrics {
  float ascender = 0, descender = 0;
};

// The system font used when a text names none (installed with the DejaVu package).
inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontLibrary {
 public:
  FontLibrary();
  ~FontLibrary();
  FontLibrary(FontLibrary&&) noexcept;
  FontLibrary& operator=(FontLibrary&&) noexcept;

  // Errors (unreadable file, bytes that are no font) come back as text for the log.
  std::expected<FontHandle, std::string> load_file(const std::filesystem::path& path);
  std::expected<FontHandle, std::string> load_memory(std::vector<std::uint8_t> bytes);
  bool contains(FontHandle font) const;

  // The default font, loaded on first use; invalid (and logged once) when the system lacks it.
  FontHandle default_font();
  // `font` when it is loaded, else the default font.
  FontHandle resolve(FontHandle font);

  // The font that draws `code_point`: `font` itself, else the default font, else the first
  // loaded font that has it, else `font` (which then shows its missing-glyph box).
  FontHandle font_for(FontHandle font, char32_t code_point);
  bool has_glyph(FontHandle font, char32_t code_point) const;
  FontMetrics metrics(FontHandle font, float size) const;

  // Backend objects for the shaper and the atlas, owned by the library.
  hb_font_t* harfbuzz_font(FontHandle font) const;
  FT_FaceRec_* freetype_face(FontHandle font) const;
  unsigned units_per_em(FontHandle font) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine::ui
