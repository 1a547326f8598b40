// The Tools tab: the mode rows and the poster URL field.

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/rendering/ui_icon.hpp"
#include "src/bin/client/ui/spawnmenu/tool_tab.hpp"
#include "src/bin/client/ui/text_input.hpp"
#include "tests/client/ui/spawnmenu/spawn_menu_fixture.hpp"

namespace client::ui::spawnmenu {
namespace {

using engine::Entity;
using engine::input::KeyCode;
using gameplay::weapons::ToolgunMode;
using gameplay::weapons::Weapon;
using gameplay::weapons::WeaponState;

// Covers the Tools tab from the rows that equip the tool gun to the poster URL field, and checks
// how a long URL is shortened for display. The constructor opens the menu with F2 and clicks tab
// 1, so a ToolTabTest body starts with the rows and the field on screen and no key held. Clicks
// and typed text go in through the driver; results are read from WeaponState and from the field's
// shown text. That text is the typed draft with a caret while editing and the stored URL
// otherwise.
class ToolTabTest : public SpawnMenuFixture {
 protected:
  ToolTabTest() {
    driver.press(KeyCode::F2);
    for (auto [entity, tab] : driver.world().query<Entity, const CategoryTab>())
      if (tab.index == 1) tools_tab = entity;
    driver.click(tools_tab);
  }
  Entity row(std::size_t index) {
    for (auto [entity, row] : driver.world().query<Entity, const ToolItemButton>())
      if (row.index == index) return entity;
    ADD_FAILURE() << "no row " << index;
    return {};
  }
  const WeaponState& weapons() { return driver.world().resource<WeaponState>(); }
  std::string shown() { return text_in(driver.single<PosterUrlText>()); }

  Entity tools_tab;
};

TEST_F(ToolTabTest, EachRowEquipsTheToolGunInItsMode) {
  const std::string_view icons[] = {"package", "trash-2", "image", "link"};
  const auto table = toolgun_mode_table();
  for (std::size_t i : {3u, 1u, 2u, 0u}) {
    SCOPED_TRACE(table[i].name);
    EXPECT_EQ(text_in(row(i)), table[i].name);
    bool has_icon = false;
    // The query runs over the icons of the whole UI, so this shows that an icon with this name and
    // size 24 exists, not that it belongs to this row.
    for (auto [icon] : driver.world().query<const rendering::UiIcon>())
      has_icon = has_icon || (icon.name == icons[i] && icon.size == 24);
    EXPECT_TRUE(has_icon);
    // Another weapon is put in hand before each click, so that finding the tool gun afterwards is
    // the work of this row and not left over from the previous one.
    driver.world().resource_mut<WeaponState>()->current = Weapon::Physgun;
    driver.click(row(i));
    EXPECT_EQ(weapons().current, Weapon::Toolgun);
    EXPECT_EQ(weapons().toolgun_mode, table[i].mode);
  }
  EXPECT_EQ(table[3].mode, ToolgunMode::Weld);
}

TEST_F(ToolTabTest, EnterMakesTheFieldsTextThePosterUrlAndTheMenuStaysOpen) {
  EXPECT_EQ(shown(), "Click to enter URL...");
  driver.click(driver.single<PosterUrlInput>());
  EXPECT_EQ(shown(), "|");
  driver.type("https://img.test/cat.png");
  EXPECT_EQ(shown(), "https://img.test/cat.png|");
  driver.press(KeyCode::Enter);
  EXPECT_EQ(weapons().poster_url, "https://img.test/cat.png");
  EXPECT_EQ(shown(), "https://img.test/cat.png");
  EXPECT_TRUE(open());

  // Editing starts from the URL in use; Escape leaves it as it was.
  driver.click(driver.single<PosterUrlInput>());
  EXPECT_EQ(shown(), "https://img.test/cat.png|");
  // The draft is now one character shorter than the stored URL, so Escape has a change to discard.
  driver.press(KeyCode::Backspace);
  driver.press(KeyCode::Escape);
  EXPECT_EQ(weapons().poster_url, "https://img.test/cat.png");
  EXPECT_EQ(shown(), "https://img.test/cat.png");
}

// Held, Q repeats as typed text; once it is let go, a q types as any letter.
TEST_F(ToolTabTest, TheQHoldingTheMenuOpenTypesNothingIntoTheField) {
  keys().press(KeyCode::KeyQ);
  driver.frame();
  driver.click(driver.single<PosterUrlInput>());
  // These five characters arrive while Q is down and are dropped. The q in "?q=1" comes after the
  // release and is kept.
  driver.type("qqq");
  driver.type("qq");
  keys().release(KeyCode::KeyQ);
  driver.frame();
  driver.type("https://a.test/?q=1");
  EXPECT_EQ(shown(), "https://a.test/?q=1|");
}

TEST_F(ToolTabTest, APastedHugeUrlIsCutToTheLimitAtACharacterBoundary) {
  // 2047 ASCII bytes and then two-byte characters: the limit falls inside the first of them.
  driver.clipboard = std::string(kMaxPosterUrlBytes - 1, 'a');
  // Each "é" takes two bytes, so the first would end at byte 2049, one past the limit of 2048. It
  // is left out whole, and the stored URL ends one byte short of the limit.
  for (int i = 0; i < 3000; ++i) driver.clipboard += "é";
  driver.click(driver.single<PosterUrlInput>());
  driver.press(KeyCode::KeyV, {KeyCode::ControlLeft});
  driver.press(KeyCode::Enter);
  EXPECT_EQ(weapons().poster_url, std::string(kMaxPosterUrlBytes - 1, 'a'));
}

TEST(ShownPosterUrl, LongUrlsAreCutAtACharacterBoundaryWithDots) {
  // Fifty bytes is the longest URL shown in full. One more gives 47 bytes and three dots, which is
  // 50 again; in the last case the cut falls back to 46 bytes, so 49 are shown.
  const std::string fifty(50, 'u');
  const struct {
    std::string url;
    std::string shown;
  } cases[] = {
      {"", "Click to enter URL..."},
      {fifty, fifty},
      {fmt::format("{}v", fifty), fmt::format("{}...", std::string(47, 'u'))},
      // Byte 47 falls inside "é": the cut goes back to the character's start.
      {fmt::format("{}é{}", std::string(46, 'u'), std::string(10, 'w')),
       fmt::format("{}...", std::string(46, 'u'))},
  };
  // One string serves all cases, so shown_poster_url must replace its content and not append to
  // it.
  std::string shown;
  for (const auto& c : cases) {
    shown_poster_url(c.url, shown);
    EXPECT_EQ(shown, c.shown) << c.url;
  }
}

TEST_F(ToolTabTest, TheHintNamesOnlyTheFormatsPostersDecode) {
  // If no text began with the expected words, the loop would check nothing and still pass; the
  // flag turns that into a failure.
  bool found = false;
  for (auto [text] : driver.world().query<const engine::ui::Text>())
    if (text.value.starts_with("Enter an image URL")) {
      found = true;
      EXPECT_EQ(text.value, "Enter an image URL then use the Poster tool.\nSupports PNG and JPEG.");
    }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace client::ui::spawnmenu
