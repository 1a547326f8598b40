#include "src/bin/client/ui/hud/ui_fonts.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "engine/log/log.hpp"
#include "engine/text/utf8.hpp"

namespace client::ui::hud {

namespace {

namespace fs = std::filesystem;
using engine::ui::FontHandle;
using engine::ui::FontLibrary;

constexpr std::string_view kLogTarget = "client::ui::hud";

using Candidates = std::span<const std::string_view>;

struct SansFamily {
  std::string_view name;
  std::array<std::string_view, 3> regular, medium, bold;
};

struct MonoFamily {
  std::string_view name;
  std::array<std::string_view, 3> regular, bold;
};

// Empty names pad the shorter candidate lists; they never match a file.
constexpr std::array<SansFamily, 8> kSansFamilies{{
    {"SF Pro Display",
     {"SF-Pro-Display-Regular.otf", "SF-Pro-Display-Regular.ttf", "SFProDisplay-Regular.otf"},
     {"SF-Pro-Display-Medium.otf", "SF-Pro-Display-Medium.ttf", "SFProDisplay-Medium.otf"},
     {"SF-Pro-Display-Bold.otf", "SF-Pro-Display-Bold.ttf", "SFProDisplay-Bold.otf"}},
    {"SF Pro Text",
     {"SF-Pro-Text-Regular.otf", "SF-Pro-Text-Regular.ttf", "SFProText-Regular.otf"},
     {"SF-Pro-Text-Medium.otf", "SF-Pro-Text-Medium.ttf", "SFProText-Medium.otf"},
     {"SF-Pro-Text-Bold.otf", "SF-Pro-Text-Bold.ttf", "SFProText-Bold.otf"}},
    {"Inter",
     {"Inter-Regular.otf", "Inter-Regular.ttf", "Inter[opsz,wght].ttf"},
     {"Inter-Medium.otf", "Inter-Medium.ttf"},
     {"Inter-Bold.otf", "Inter-Bold.ttf"}},
    {"Roboto",
     {"Roboto-Regular.ttf", "Roboto-Regular.otf"},
     {"Roboto-Medium.ttf", "Roboto-Medium.otf"},
     {"Roboto-Bold.ttf", "Roboto-Bold.otf"}},
    {"Open Sans",
     {"OpenSans-Regular.ttf", "OpenSans-Regular.otf"},
     {"OpenSans-Medium.ttf", "OpenSans-SemiBold.ttf"},
     {"OpenSans-Bold.ttf", "OpenSans-Bold.otf"}},
    {"Segoe UI",
     {"segoeui.ttf", "SegoeUI.ttf"},
     {"seguisb.ttf", "SegoeUI-SemiBold.ttf"},
     {"segoeuib.ttf", "SegoeUI-Bold.ttf"}},
    {"DejaVu Sans", {"DejaVuSans.ttf"}, {"DejaVuSans.ttf"}, {"DejaVuSans-Bold.ttf"}},
    {"Liberation Sans",
     {"LiberationSans-Regular.ttf"},
     {"LiberationSans-Regular.ttf"},
     {"LiberationSans-Bold.ttf"}},
}};

constexpr std::array<MonoFamily, 8> kMonoFamilies{{
    {"JetBrains Mono",
     {"JetBrainsMono-Regular.ttf", "JetBrainsMono-Regular.otf", "JetBrainsMonoNL-Regular.ttf"},
     {"JetBrainsMono-Bold.ttf", "JetBrainsMono-Bold.otf", "JetBrainsMonoNL-Bold.ttf"}},
    {"SF Mono",
     {"SF-Mono-Regular.otf", "SF-Mono-Regular.ttf", "SFMono-Regular.otf"},
     {"SF-Mono-Bold.otf", "SF-Mono-Bold.ttf", "SFMono-Bold.otf"}},
    {"Fira Code",
     {"FiraCode-Regular.ttf", "FiraCode-Regular.otf"},
     {"FiraCode-Bold.ttf", "FiraCode-Bold.otf"}},
    {"Source Code Pro",
     {"SourceCodePro-Regular.ttf", "SourceCodePro-Regular.otf"},
     {"SourceCodePro-Bold.ttf", "SourceCodePro-Bold.otf"}},
    {"Cascadia Code",
     {"CascadiaCode-Regular.ttf", "CascadiaMono-Regular.ttf"},
     {"CascadiaCode-Bold.ttf", "CascadiaMono-Bold.ttf"}},
    {"Consolas", {"consola.ttf", "Consolas.ttf"}, {"consolab.ttf", "Consolas-Bold.ttf"}},
    {"DejaVu Sans Mono", {"DejaVuSansMono.ttf"}, {"DejaVuSansMono-Bold.ttf"}},
    {"Liberation Mono", {"LiberationMono-Regular.ttf"}, {"LiberationMono-Bold.ttf"}},
}};

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only A to Z fold: bytes of other letters (and of names that are not UTF-8) must be equal, and
// the candidates are ASCII, so such names never match.
bool same_name(std::string_view name, std::string_view candidate) {
  return !candidate.empty() && std::ranges::equal(name, candidate, {}, ascii_lower, ascii_lower);
}

// A folder's identity, so a folder reached again through a link is not walked twice.
using FolderId = std::pair<dev_t, ino_t>;

std::optional<FolderId> folder_id(const fs::path& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return std::nullopt;
  return FolderId{info.st_dev, info.st_ino};
}

std::optional<fs::path> find_in(const fs::path& dir, Candidates candidates,
                                std::set<FolderId>& visited) {
  std::optional<FolderId> id = folder_id(dir);
  if (!id || !visited.insert(*id).second) return std::nullopt;
  std::error_code error;
  fs::directory_iterator entries(dir, error);
  if (error) return std::nullopt;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    const fs::path path = entries->path();
    std::error_code type_error;
    if (fs::is_directory(path, type_error)) {
      if (auto found = find_in(path, candidates, visited)) return found;
    } else if (fs::is_regular_file(path, type_error)) {
      const std::string name = path.filename().string();
      for (std::string_view candidate : candidates) {
        if (same_name(name, candidate)) return path;
      }
    }
  }
  return std::nullopt;
}

// The first hit over the folders, in their order; folders that cannot be reached are skipped.
std::optional<fs::path> look_up(std::span<const fs::path> dirs, Candidates candidates) {
  for (const fs::path& dir : dirs) {
    std::error_code error;
    if (!fs::exists(dir, error)) continue;
    if (auto found = find_font_file(dir, candidates)) return found;
  }
  return std::nullopt;
}

// The path as log text: bytes that are not UTF-8 become U+FFFD.
std::string display(const fs::path& path) { return engine::text::sanitize_utf8(path.native()); }

std::optional<FontHandle> read_optional(const std::optional<fs::path>& path, FontLibrary& fonts) {
  return path ? read_font_file(*path, fonts) : std::nullopt;
}

}  // namespace

std::vector<fs::path> font_search_dirs() {
  std::vector<fs::path> dirs{"/usr/share/fonts", "/usr/local/share/fonts"};
  const char* home = std::getenv("HOME");
  if (home) {
    dirs.push_back(fs::path(home) / ".local/share/fonts");
    dirs.push_back(fs::path(home) / ".fonts");
  }
  dirs.emplace_back("/System/Library/Fonts");
  dirs.emplace_back("/Library/Fonts");
  if (home) dirs.push_back(fs::path(home) / "Library/Fonts");
  if (const char* windir = std::getenv("WINDIR")) dirs.push_back(fs::path(windir) / "Fonts");
  if (const char* local = std::getenv("LOCALAPPDATA"))
    dirs.push_back(fs::path(local) / "Microsoft/Windows/Fonts");
  return dirs;
}

std::optional<fs::path> find_font_file(const fs::path& dir, Candidates candidates) {
  std::set<FolderId> visited;
  return find_in(dir, candidates, visited);
}

std::optional<FontHandle> read_font_file(const fs::path& path, FontLibrary& fonts) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    engine::log::warn(kLogTarget, "Failed to read font file {}: {}", display(path),
                      std::strerror(errno != 0 ? errno : EIO));
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  auto loaded = fonts.load_memory(std::move(bytes));
  if (!loaded) return std::nullopt;
  return *loaded;
}

UiFonts load_ui_fonts(FontLibrary& fonts, std::span<const fs::path> dirs) {
  std::optional<fs::path> regular, medium, bold;
  for (const SansFamily& family : kSansFamilies) {
    regular = look_up(dirs, family.regular);
    medium = look_up(dirs, family.medium);
    bold = look_up(dirs, family.bold);
    if (!regular) continue;
    if (!medium) medium = regular;
    if (!bold) bold = regular;
    engine::log::info(kLogTarget, "Using system font family: {}", family.name);
    engine::log::info(kLogTarget, "  Regular: {}", display(*regular));
    engine::log::info(kLogTarget, "  Medium: {}", display(*medium));
    engine::log::info(kLogTarget, "  Bold: {}", display(*bold));
    break;
  }

  std::optional<fs::path> mono, mono_bold;
  for (const MonoFamily& family : kMonoFamilies) {
    mono = look_up(dirs, family.regular);
    mono_bold = look_up(dirs, family.bold);
    if (!mono) continue;
    if (!mono_bold) mono_bold = mono;
    engine::log::info(kLogTarget, "Using monospace font family: {}", family.name);
    engine::log::info(kLogTarget, "  Mono: {}", display(*mono));
    engine::log::info(kLogTarget, "  Mono Bold: {}", display(*mono_bold));
    break;
  }

  UiFonts result;
  if (auto handle = read_optional(regular, fonts)) {
    result.regular = *handle;
  } else {
    engine::log::info(kLogTarget, "No system fonts found, using default font");
  }
  result.medium = read_optional(medium, fonts).value_or(result.regular);
  result.bold = read_optional(bold, fonts).value_or(result.regular);
  if (auto handle = read_optional(mono, fonts)) {
    result.mono = *handle;
  } else {
    engine::log::info(kLogTarget, "No monospace fonts found, using default font");
  }
  result.mono_bold = read_optional(mono_bold, fonts).value_or(result.mono);
  return result;
}

UiFonts load_ui_fonts(FontLibrary& fonts) {
  const std::vector<fs::path> dirs = font_search_dirs();
  return load_ui_fonts(fonts, dirs);
}

}  // namespace client::ui::hud
