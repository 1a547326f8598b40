#pragma once
// The UI's fonts, found among the fonts installed on the machine: one sans family in three
// weights and one monospace family in two. Missing faces fall back so every field is usable.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/ui/font_library.hpp"

namespace client::ui::hud {

// Resource: the font handles every UI panel draws its text with. An invalid handle is the UI
// layer's default font.
struct UiFonts {
  engine::ui::FontHandle regular;
  engine::ui::FontHandle medium;
  engine::ui::FontHandle bold;
  engine::ui::FontHandle mono;
  engine::ui::FontHandle mono_bold;
};

// The folders searched for fonts, in order; folders below an unset environment variable are
// left out.
std::vector<std::filesystem::path> font_search_dirs();

// The first file below `dir` (depth first, links followed, each folder visited once) whose name
// equals one of `candidates`, ignoring the case of ASCII letters.
std::optional<std::filesystem::path> find_font_file(const std::filesystem::path& dir,
                                                    std::span<const std::string_view> candidates);

// Loads a font file into the library; nothing when it cannot be read (logged) or holds no font.
std::optional<engine::ui::FontHandle> read_font_file(const std::filesystem::path& path,
                                                     engine::ui::FontLibrary& fonts);

// Searches `dirs` for the preferred families and loads what it finds.
UiFonts load_ui_fonts(engine::ui::FontLibrary& fonts, std::span<const std::filesystem::path> dirs);
// The same over `font_search_dirs()`.
UiFonts load_ui_fonts(engine::ui::FontLibrary& fonts);

}  // namespace client::ui::hud
