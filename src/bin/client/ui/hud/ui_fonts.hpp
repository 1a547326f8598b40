#pragma once
// The UI's fonts, found among the fonts installed on the machine: one sans family in three
// weights and one monospace family in two, loaded through the asset server. Missing faces fall
// back so every field is usable; so do faces that turn out unreadable once their load ends.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/assets/asset_server.hpp"
#include "engine/ecs/world.hpp"
#include "engine/ui/font.hpp"

namespace client::ui::hud {

// Resource: the font handles every UI panel draws its text with. An invalid handle is the UI
// layer's default font. The handles are strong, and one file is one asset: searching again
// while these live hands out the same fonts.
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

// Searches `dirs` for the preferred families and starts loading what it finds.
UiFonts load_ui_fonts(const engine::assets::AssetServer& server,
                      std::span<const std::filesystem::path> dirs);
// The same over `font_search_dirs()`.
UiFonts load_ui_fonts(const engine::assets::AssetServer& server);

// The fallbacks for faces whose load failed: medium and bold become regular, mono bold becomes
// mono, regular and mono become the default font (said in the log).
UiFonts without_failed_fonts(const UiFonts& fonts, const engine::assets::AssetServer& server);

// System, every frame: when a font load fails, replaces the failed faces in `UiFonts` and in
// the texts drawn with them by their fallbacks.
void settle_ui_fonts(engine::World& world);

}  // namespace client::ui::hud
