/*
 * Finds font files on the machine, picks one sans and one monospace family, and loads their faces
 * into a `UiFonts`. Each search folder is walked once into a file list, and the families are then
 * tried against those lists in table order until one has a regular face. Loads can still fail
 * after the handles are given out, so `settle_ui_fonts` listens for ended loads, replaces failed
 * faces with fallbacks and updates the texts that already use them. A missing or failed face falls
 * back to the family's regular one, and that to the default handle.
 */
#include "src/bin/client/ui/hud/ui_fonts.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/assets/load_state.hpp"
#include "engine/log/log.hpp"
#include "engine/text/utf8.hpp"
#include "engine/ui/components.hpp"

namespace client::ui::hud {

namespace {

namespace fs = std::filesystem;
using engine::assets::AssetServer;
using engine::ui::Font;
using engine::ui::FontHandle;

constexpr std::string_view kLogTarget = "client::ui::hud";

using Candidates = std::span<const std::string_view>;

// Up to three alternative file names for each face. Their order does not rank them: the first
// matching file in the walked list wins, whichever name it matches.
struct SansFamily {
  std::string_view name;
  std::array<std::string_view, 3> regular, medium, bold;
};

// Like `SansFamily`, but with no medium face.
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

// Table order is the preference. JetBrains Mono in the last search folder still beats Fira Code in
// the first, because all folders are searched for one family before the next is tried.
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

// Independent of the locale. For example 'R' is 82, and 82 - 65 + 97 gives 114, which is 'r'.
char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only A to Z fold: bytes of other letters (and of names that are not UTF-8) must be equal, and
// the candidates are ASCII, so such names never match.
bool same_name(std::string_view name, std::string_view candidate) {
  // "INTER-BOLD.TTF" matches "Inter-Bold.ttf"; names of different length are never equal.
  return !candidate.empty() && std::ranges::equal(name, candidate, {}, ascii_lower, ascii_lower);
}

// A folder's identity, so a folder reached again through a link is not walked twice.
using FolderId = std::pair<dev_t, ino_t>;

// `stat` follows links, so a link to a folder yields the device and inode of its target. The
// result is empty when the path cannot be examined.
std::optional<FolderId> folder_id(const fs::path& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return std::nullopt;
  return FolderId{info.st_dev, info.st_ino};
}

// Read errors in a row after which a folder is given up rather than retried.
constexpr int kFolderReadErrors = 8;

// Every file below `dir` in walk order: depth first, links followed, each folder once.
void list_files(const fs::path& dir, std::set<FolderId>& visited, std::vector<fs::path>& files) {
  std::optional<FolderId> id = folder_id(dir);
  // The folder is recorded before it is read, so a link inside it that points back to it ends here
  // instead of recursing forever.
  if (!id || !visited.insert(*id).second) return;
  struct CloseFolder {
    void operator()(DIR* folder) const { ::closedir(folder); }
  };
  // The handle closes on every way out. It stays open while subfolders are walked, so one is held
  // for each level of depth.
  std::unique_ptr<DIR, CloseFolder> folder(::opendir(dir.c_str()));
  if (!folder) return;
  // An entry that cannot be read is passed over: the walk goes on with the next one.
  for (int errors = 0; errors < kFolderReadErrors;) {
    // `readdir` returns null both at the end and on an error, and only `errno` tells them apart.
    // It does not clear `errno` at the end, so an old value would look like a read error.
    errno = 0;
    const dirent* entry = ::readdir(folder.get());
    if (!entry) {
      if (errno == 0) break;
      ++errors;
      continue;
    }
    // Only errors in a row count: seven failures followed by a good entry start again from zero,
    // while the eighth in a row ends the loop.
    errors = 0;
    const std::string_view name = entry->d_name;
    // Following ".." would lead the walk out of the search folder.
    if (name == "." || name == "..") continue;
    fs::path path = dir / name;
    // The overloads with an error code report failure as false instead of throwing, so a broken
    // link is neither folder nor file and is skipped.
    std::error_code type_error;
    if (fs::is_directory(path, type_error)) {
      list_files(path, visited, files);
    } else if (fs::is_regular_file(path, type_error)) {
      files.push_back(std::move(path));
    }
  }
}

// The files of each search folder, walked once: every family and weight is looked up in these
// lists, so a machine with thousands of fonts is not walked again for each name.
using FontFiles = std::vector<std::vector<fs::path>>;

// Missing folders get no list, so positions in the result need not match those in `dirs`. The
// order is kept, and `look_up` relies on it.
FontFiles list_font_files(std::span<const fs::path> dirs) {
  FontFiles listed;
  for (const fs::path& dir : dirs) {
    std::error_code error;
    if (!fs::exists(dir, error)) continue;
    // A new set for each search folder: one that lies inside another, or links to it, still gets
    // its complete list.
    std::set<FolderId> visited;
    list_files(dir, visited, listed.emplace_back());
  }
  return listed;
}

std::optional<fs::path> first_named(const std::vector<fs::path>& files, Candidates candidates) {
  for (const fs::path& path : files) {
    // A copy, because `filename()` returns a temporary that is gone after this statement.
    const std::string name = path.filename().native();
    for (std::string_view candidate : candidates) {
      if (same_name(name, candidate)) return path;
    }
  }
  return std::nullopt;
}

// The first hit over the folders, in their order.
std::optional<fs::path> look_up(const FontFiles& listed, Candidates candidates) {
  // An earlier folder wins even if a later one holds a candidate that stands further forward in
  // the table.
  for (const std::vector<fs::path>& files : listed) {
    if (auto found = first_named(files, candidates)) return found;
  }
  return std::nullopt;
}

// The path as log text: bytes that are not UTF-8 become U+FFFD.
std::string display(const fs::path& path) {
  return engine::text::sanitize_utf8(path.native());
}

// The font at `path`, or the fallback when there is no file.
FontHandle load_or(const AssetServer& server, const std::optional<fs::path>& path,
                   const FontHandle& fallback) {
  // The load may still fail later; `without_failed_fonts` covers that case.
  return path ? server.load_file<Font>(*path) : fallback;
}

}  // namespace

// The order matters: a font installed both system-wide and in the home folder is taken from the
// system folder. Folders are listed without checking that they exist, and those built on an unset
// variable are left out.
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

// Walks `dir` anew on each call, so it suits a single lookup. `load_ui_fonts` lists the folders
// once instead.
std::optional<fs::path> find_font_file(const fs::path& dir, Candidates candidates) {
  std::set<FolderId> visited;
  std::vector<fs::path> files;
  list_files(dir, visited, files);
  return first_named(files, candidates);
}

// Sans and monospace are chosen independently, so either can be found without the other.
UiFonts load_ui_fonts(const AssetServer& server, std::span<const fs::path> dirs) {
  const FontFiles fonts = list_font_files(dirs);
  // Only the chosen family's faces count: a family passed over leaves nothing behind.
  std::optional<fs::path> regular, medium, bold;
  for (const SansFamily& family : kSansFamilies) {
    std::optional<fs::path> found = look_up(fonts, family.regular);
    std::optional<fs::path> found_medium = look_up(fonts, family.medium);
    std::optional<fs::path> found_bold = look_up(fonts, family.bold);
    // The regular face decides. A machine with only Inter's bold file passes over Inter, and that
    // bold is not mixed into the family chosen later.
    if (!found) continue;
    regular = found;
    // A face the family lacks uses the regular file, so all three paths are set once a family is
    // chosen.
    medium = found_medium.value_or(*found);
    bold = found_bold.value_or(*found);
    engine::log::info(kLogTarget, "Using system font family: {}", family.name);
    engine::log::info(kLogTarget, "  Regular: {}", display(*regular));
    engine::log::info(kLogTarget, "  Medium: {}", display(*medium));
    engine::log::info(kLogTarget, "  Bold: {}", display(*bold));
    break;
  }

  std::optional<fs::path> mono, mono_bold;
  for (const MonoFamily& family : kMonoFamilies) {
    std::optional<fs::path> found = look_up(fonts, family.regular);
    std::optional<fs::path> found_bold = look_up(fonts, family.bold);
    if (!found) continue;
    mono = found;
    mono_bold = found_bold.value_or(*found);
    engine::log::info(kLogTarget, "Using monospace font family: {}", family.name);
    engine::log::info(kLogTarget, "  Mono: {}", display(*mono));
    engine::log::info(kLogTarget, "  Mono Bold: {}", display(*mono_bold));
    break;
  }

  UiFonts result;
  if (!regular) engine::log::info(kLogTarget, "No system fonts found, using default font");
  // The regular handle must be set first, since the next two lines use it as their fallback. The
  // same holds for the monospace pair.
  result.regular = load_or(server, regular, {});
  result.medium = load_or(server, medium, result.regular);
  result.bold = load_or(server, bold, result.regular);
  if (!mono) engine::log::info(kLogTarget, "No monospace fonts found, using default font");
  result.mono = load_or(server, mono, {});
  result.mono_bold = load_or(server, mono_bold, result.mono);
  return result;
}

UiFonts load_ui_fonts(const AssetServer& server) {
  // Held in a named vector because the span passed on only views the folders.
  const std::vector<fs::path> dirs = font_search_dirs();
  return load_ui_fonts(server, dirs);
}

// Returns a corrected copy and leaves `fonts` as it was. A font still loading does not count as
// failed and keeps its handle.
UiFonts without_failed_fonts(const UiFonts& fonts, const AssetServer& server) {
  auto failed = [&](const FontHandle& font) {
    // The default handle is not valid and so never counts as failed, which ends the chain of
    // fallbacks.
    return font.is_valid() && server.load_state(font) == engine::assets::LoadState::Failed;
  };
  UiFonts settled = fonts;
  if (failed(settled.regular)) {
    engine::log::info(kLogTarget, "No system fonts found, using default font");
    settled.regular = {};
  }
  // Uses the already settled regular face. If regular and bold both failed, bold becomes the
  // default handle and not the broken regular one; a medium that loaded is kept.
  if (failed(settled.medium)) settled.medium = settled.regular;
  if (failed(settled.bold)) settled.bold = settled.regular;
  if (failed(settled.mono)) {
    engine::log::info(kLogTarget, "No monospace fonts found, using default font");
    settled.mono = {};
  }
  if (failed(settled.mono_bold)) settled.mono_bold = settled.mono;
  return settled;
}

// Acts only when a font load has failed. The failed font need not be one of the UI's: then the
// settled set equals the old one and no text changes.
void settle_ui_fonts(engine::World& world) {
  bool font_failed = false;
  for (const auto& ended : world.read_messages<engine::assets::AssetLoadEnded>()) {
    font_failed |= ended.state == engine::assets::LoadState::Failed && ended.id.is<Font>();
  }
  const UiFonts* fonts = world.get_resource<UiFonts>();
  if (!font_failed || !fonts) return;
  const UiFonts settled = without_failed_fonts(*fonts, world.resource<AssetServer>());
  // The left pointers refer into the `UiFonts` resource itself, so it must stay in place until the
  // texts have been updated.
  const std::array<std::pair<const FontHandle*, const FontHandle*>, 5> fields{{
      {&fonts->regular, &settled.regular},
      {&fonts->medium, &settled.medium},
      {&fonts->bold, &settled.bold},
      {&fonts->mono, &settled.mono},
      {&fonts->mono_bold, &settled.mono_bold},
  }};
  for (auto [text] : world.query<engine::ui::Text>()) {
    for (const auto& [before, after] : fields) {
      // Faces that did not change are skipped. A text is recognised by the handle it holds, so
      // texts using other fonts are left alone.
      if (*before != *after && text.read().font == *before) {
        text->font = *after;
        // One replacement for each text: without the break, the new handle could be compared with
        // the remaining faces and replaced again.
        break;
      }
    }
  }
  // Comes last, since `fonts` and the pointers in `fields` refer to the value being replaced.
  world.insert_resource(settled);
}

}  // namespace client::ui::hud
