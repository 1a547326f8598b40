#include "src/bin/client/ui/hud/ui_fonts.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/asset_server.hpp"
#include "engine/log/log.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "tests/support/harness/harness.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace {

namespace fs = std::filesystem;
using client::ui::hud::find_font_file;
using client::ui::hud::load_ui_fonts;
using client::ui::hud::UiFonts;
using engine::assets::LoadState;
using engine::ui::Font;
using engine::ui::FontHandle;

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

// A headless UI app that settles failed fonts like the client does.
class UiFontsTest : public ::testing::Test {
 protected:
  UiFontsTest() {
    app.add_plugins(engine::ui::UiPlugin{});
    app.add_systems(engine::Update, engine::system<client::ui::hud::settle_ui_fonts>());
  }

  const engine::assets::AssetServer& server() {
    return app.world().resource<engine::assets::AssetServer>();
  }
  // Runs frames until the load of every face in `fonts` ended, and one more to settle them.
  void settle(const UiFonts& fonts) {
    EXPECT_TRUE(app.update_until([&] {
      for (const FontHandle& font :
           {fonts.regular, fonts.medium, fonts.bold, fonts.mono, fonts.mono_bold}) {
        const LoadState state = server().load_state(font);
        if (font.is_valid() && state != LoadState::Loaded && state != LoadState::Failed)
          return false;
      }
      return true;
    }));
    app.update_frames(1);
  }
  // Searches `dirs`, installs the result as `UiFonts` and settles it.
  UiFonts load(std::span<const fs::path> dirs) {
    UiFonts fonts = load_ui_fonts(server(), dirs);
    app.world().insert_resource(fonts);
    settle(fonts);
    return app.world().resource<UiFonts>();
  }
  bool loaded(const FontHandle& font) {
    return app.world().resource<engine::assets::Assets<Font>>().contains(font);
  }
  std::size_t live_fonts() { return app.world().resource<engine::assets::Assets<Font>>().size(); }

  test::HeadlessApp app;
};

TEST_F(UiFontsTest, ChoosesDejaVuAndSharesOneAssetPerFile) {
  test::TempDir root;
  install("DejaVuSans.ttf", root.path() / "truetype/dejavu/DejaVuSans.ttf");
  install("DejaVuSans-Bold.ttf", root.path() / "truetype/dejavu/DejaVuSans-Bold.ttf");
  install("DejaVuSansMono.ttf", root.path() / "mono/DejaVuSansMono.ttf");
  install("DejaVuSansMono-Bold.ttf", root.path() / "mono/DejaVuSansMono-Bold.ttf");
  const std::array dirs{root.path() / "missing", root.path()};

  engine::log::Capture capture;
  UiFonts fonts = load(dirs);

  for (const FontHandle& font :
       {fonts.regular, fonts.medium, fonts.bold, fonts.mono, fonts.mono_bold})
    EXPECT_TRUE(loaded(font));
  // DejaVu's medium weight is its regular file: the same asset.
  EXPECT_EQ(fonts.medium, fonts.regular);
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

  // Searching again while these live (another visit to the menu) reuses them; once nothing
  // holds them, they are freed.
  const std::size_t live = live_fonts();
  EXPECT_EQ(live, 4u);
  UiFonts again = load(dirs);
  EXPECT_EQ(again.regular, fonts.regular);
  EXPECT_EQ(again.mono_bold, fonts.mono_bold);
  EXPECT_EQ(live_fonts(), live);
  fonts = again = UiFonts{};
  app.world().remove_resource<UiFonts>();
  app.update_frames(1);
  EXPECT_EQ(live_fonts(), 0u);
}

TEST_F(UiFontsTest, EarlierFamiliesWinByRegularFileAndNamesMatchWithoutAsciiCase) {
  test::TempDir root;
  // Inter has only a medium face, so it is passed over; Roboto has no medium face and its
  // regular file is named in capitals, and it is still the family chosen over DejaVu.
  install("DejaVuSans-Bold.ttf", root.path() / "a/Inter-Medium.otf");
  install("DejaVuSans.ttf", root.path() / "b/ROBOTO-REGULAR.TTF");
  install("DejaVuSans-Bold.ttf", root.path() / "b/roboto-bold.ttf");
  install("DejaVuSans.ttf", root.path() / "c/DejaVuSans.ttf");
  const std::array dirs{root.path()};

  engine::log::Capture capture;
  UiFonts fonts = load(dirs);

  const std::string regular = (root.path() / "b/ROBOTO-REGULAR.TTF").string();
  std::vector<std::string> messages = log_messages(capture);
  ASSERT_GE(messages.size(), 4u);
  EXPECT_EQ(messages[0], "Using system font family: Roboto");
  EXPECT_EQ(messages[2], "  Medium: " + regular);
  EXPECT_TRUE(loaded(fonts.medium));
  EXPECT_EQ(fonts.medium, fonts.regular);
  // No monospace face at all: the default font, said once.
  EXPECT_FALSE(fonts.mono.is_valid());
  EXPECT_EQ(fonts.mono_bold, fonts.mono);
  EXPECT_EQ(capture.count("No monospace fonts found, using default font"), 1u);
}

// With no regular face anywhere no family is chosen, and the faces found for families passed
// over are not used: every weight is the default font.
TEST_F(UiFontsTest, WithoutARegularFaceEveryWeightIsTheDefaultFont) {
  test::TempDir root;
  install("DejaVuSans-Bold.ttf", root.path() / "LiberationSans-Bold.ttf");
  install("DejaVuSansMono-Bold.ttf", root.path() / "LiberationMono-Bold.ttf");
  const std::array dirs{root.path()};

  UiFonts fonts = load(dirs);

  for (const FontHandle& font :
       {fonts.regular, fonts.medium, fonts.bold, fonts.mono, fonts.mono_bold})
    EXPECT_FALSE(font.is_valid());
  EXPECT_EQ(live_fonts(), 0u);
}

// Faces that turn out not to be fonts, or unreadable, fall back once their loads end: in
// `UiFonts` and in the texts already drawn with them.
TEST_F(UiFontsTest, FacesThatFailToLoadFallBackInTheResourceAndTheTexts) {
  test::TempDir root;
  test::write_file(root.path() / "DejaVuSans.ttf", "not a font");
  install("DejaVuSans-Bold.ttf", root.path() / "DejaVuSans-Bold.ttf");
  install("DejaVuSansMono.ttf", root.path() / "DejaVuSansMono.ttf");
  // A folder where the bold mono file should be: it opens, and then cannot be read.
  fs::create_directories(root.path() / "mono/DejaVuSansMono-Bold.ttf");
  const std::array dirs{root.path()};
  const UiFonts searched = load_ui_fonts(server(), dirs);
  // find_font_file takes only files, so the folder is named here as a face that fails to read.
  UiFonts planted = searched;
  planted.mono_bold = server().load_file<Font>(root.path() / "mono/DejaVuSansMono-Bold.ttf");
  app.world().insert_resource(planted);
  const engine::Entity regular_text = app.world().spawn(engine::ui::Text{"a", planted.regular});
  const engine::Entity bold_text = app.world().spawn(engine::ui::Text{"b", planted.bold});
  const engine::Entity mono_bold_text = app.world().spawn(engine::ui::Text{"c", planted.mono_bold});

  engine::log::Capture capture;
  settle(planted);

  EXPECT_EQ(server().load_state(planted.mono_bold), LoadState::Failed);
  const UiFonts& fonts = app.world().resource<UiFonts>();
  EXPECT_FALSE(fonts.regular.is_valid());
  EXPECT_EQ(fonts.medium, fonts.regular);
  EXPECT_TRUE(loaded(fonts.bold));
  EXPECT_TRUE(loaded(fonts.mono));
  EXPECT_EQ(fonts.mono_bold, fonts.mono);
  EXPECT_EQ(app.world().get<engine::ui::Text>(regular_text)->font, fonts.regular);
  EXPECT_EQ(app.world().get<engine::ui::Text>(bold_text)->font, fonts.bold);
  EXPECT_EQ(app.world().get<engine::ui::Text>(mono_bold_text)->font, fonts.mono);
  EXPECT_EQ(capture.count("No system fonts found, using default font"), 1u);
  EXPECT_TRUE(capture.contains("Is a directory"));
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
