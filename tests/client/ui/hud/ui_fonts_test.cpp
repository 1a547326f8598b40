#include "src/bin/client/ui/hud/ui_fonts.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/log/log.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace {

namespace fs = std::filesystem;
using client::ui::hud::find_font_file;
using client::ui::hud::load_ui_fonts;
using client::ui::hud::UiFonts;
using engine::ui::FontHandle;
using engine::ui::FontLibrary;

const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu";

// Copies a system DejaVu face to `to`, creating its folders.
void install(const std::string& face, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(kDejaVu / face, to);
}

std::vector<std::string> log_messages(const engine::log::Capture& capture) {
  std::vector<std::string> messages;
  for (const engine::log::Line& line : capture.lines()) {
    if (line.target == "client::ui::hud") messages.push_back(line.message);
  }
  return messages;
}

TEST(UiFonts, ChoosesDejaVuAndLoadsTheMediumFaceAsASecondAsset) {
  test::TempDir root;
  install("DejaVuSans.ttf", root.path() / "truetype/dejavu/DejaVuSans.ttf");
  install("DejaVuSans-Bold.ttf", root.path() / "truetype/dejavu/DejaVuSans-Bold.ttf");
  install("DejaVuSansMono.ttf", root.path() / "mono/DejaVuSansMono.ttf");
  install("DejaVuSansMono-Bold.ttf", root.path() / "mono/DejaVuSansMono-Bold.ttf");
  const std::array dirs{root.path() / "missing", root.path()};

  engine::log::Capture capture;
  FontLibrary library;
  UiFonts fonts = load_ui_fonts(library, dirs);

  for (FontHandle handle : {fonts.regular, fonts.medium, fonts.bold, fonts.mono, fonts.mono_bold})
    EXPECT_TRUE(library.contains(handle));
  EXPECT_NE(fonts.medium, fonts.regular);
  EXPECT_NE(fonts.bold, fonts.regular);
  EXPECT_NE(fonts.mono_bold, fonts.mono);
  const std::string sans = (root.path() / "truetype/dejavu").string();
  const std::string mono = (root.path() / "mono").string();
  EXPECT_EQ(log_messages(capture), (std::vector<std::string>{
                                       "Using system font family: DejaVu Sans",
                                       "  Regular: " + sans + "/DejaVuSans.ttf",
                                       "  Medium: " + sans + "/DejaVuSans.ttf",
                                       "  Bold: " + sans + "/DejaVuSans-Bold.ttf",
                                       "Using monospace font family: DejaVu Sans Mono",
                                       "  Mono: " + mono + "/DejaVuSansMono.ttf",
                                       "  Mono Bold: " + mono + "/DejaVuSansMono-Bold.ttf",
                                   }));
}

TEST(UiFonts, EarlierFamiliesWinByRegularFileAndNamesMatchWithoutAsciiCase) {
  test::TempDir root;
  // Inter has only a medium face, so it is passed over; Roboto has no medium face and its
  // regular file is named in capitals, and it is still the family chosen over DejaVu.
  install("DejaVuSans-Bold.ttf", root.path() / "a/Inter-Medium.otf");
  install("DejaVuSans.ttf", root.path() / "b/ROBOTO-REGULAR.TTF");
  install("DejaVuSans-Bold.ttf", root.path() / "b/roboto-bold.ttf");
  install("DejaVuSans.ttf", root.path() / "c/DejaVuSans.ttf");
  const std::array dirs{root.path()};

  engine::log::Capture capture;
  FontLibrary library;
  UiFonts fonts = load_ui_fonts(library, dirs);

  const std::string regular = (root.path() / "b/ROBOTO-REGULAR.TTF").string();
  std::vector<std::string> messages = log_messages(capture);
  ASSERT_GE(messages.size(), 4u);
  EXPECT_EQ(messages[0], "Using system font family: Roboto");
  EXPECT_EQ(messages[2], "  Medium: " + regular);
  EXPECT_TRUE(library.contains(fonts.medium));
  EXPECT_NE(fonts.medium, fonts.regular);
  // No monospace face at all: the default font, said once.
  EXPECT_FALSE(fonts.mono.is_valid());
  EXPECT_EQ(fonts.mono_bold, fonts.mono);
  EXPECT_TRUE(capture.contains("No monospace fonts found, using default font"));
}

TEST(UiFonts, FilesThatHoldNoFontFallBackToTheDefaultFontWithoutAWarning) {
  test::TempDir root;
  test::write_file(root.path() / "DejaVuSans.ttf", "not a font");
  test::write_file(root.path() / "DejaVuSans-Bold.ttf", "");
  install("DejaVuSansMono.ttf", root.path() / "DejaVuSansMono.ttf");
  const std::array dirs{root.path()};

  engine::log::Capture capture;
  FontLibrary library;
  UiFonts fonts = load_ui_fonts(library, dirs);

  EXPECT_FALSE(fonts.regular.is_valid());
  EXPECT_EQ(fonts.medium, fonts.regular);
  EXPECT_EQ(fonts.bold, fonts.regular);
  EXPECT_TRUE(library.contains(fonts.mono));
  EXPECT_EQ(capture.count("No system fonts found, using default font"), 1u);
  for (const engine::log::Line& line : capture.lines())
    EXPECT_NE(line.level, engine::log::Level::Warn) << line.message;
}

TEST(UiFonts, AFileThatCannotBeReadIsLoggedAndGivesNothing) {
  test::TempDir root;
  engine::log::Capture capture;
  FontLibrary library;
  const fs::path missing = root.path() / "gone.ttf";
  EXPECT_FALSE(client::ui::hud::read_font_file(missing, library));
  EXPECT_TRUE(capture.contains("Failed to read font file " + missing.string() +
                               ": No such file or directory"));
}

TEST(FindFontFile, ALinkLoopEndsTheWalkAndLinkedFoldersAreStillSearched) {
  test::TempDir root;
  const fs::path fonts = root.path() / "fonts";
  fs::create_directories(fonts / "a/b");
  fs::create_directory_symlink(fonts, fonts / "a/b/up");  // back to an ancestor
  fs::create_directory_symlink(fonts / "a", fonts / "a/b/self_parent");
  install("DejaVuSans.ttf", root.path() / "elsewhere/DejaVuSans.ttf");
  fs::create_directory_symlink(root.path() / "elsewhere", fonts / "a/linked");

  const std::array<std::string_view, 1> absent{"Nothing.ttf"};
  EXPECT_FALSE(find_font_file(fonts, absent));
  const std::array<std::string_view, 1> present{"dejavusans.TTF"};
  EXPECT_EQ(find_font_file(fonts, present), fonts / "a/linked/DejaVuSans.ttf");
}

TEST(FontSearchDirs, LeavesOutFoldersOfUnsetVariables) {
  test::ScopedEnv env;
  env.unset("HOME");
  env.unset("WINDIR");
  env.set("LOCALAPPDATA", "/appdata");
  EXPECT_EQ(
      client::ui::hud::font_search_dirs(),
      (std::vector<fs::path>{"/usr/share/fonts", "/usr/local/share/fonts", "/System/Library/Fonts",
                             "/Library/Fonts", "/appdata/Microsoft/Windows/Fonts"}));
  env.set("HOME", "/home/p");
  env.set("WINDIR", "/win");
  EXPECT_EQ(client::ui::hud::font_search_dirs(),
            (std::vector<fs::path>{
                "/usr/share/fonts", "/usr/local/share/fonts", "/home/p/.local/share/fonts",
                "/home/p/.fonts", "/System/Library/Fonts", "/Library/Fonts",
                "/home/p/Library/Fonts", "/win/Fonts", "/appdata/Microsoft/Windows/Fonts"}));
}

}  // namespace
