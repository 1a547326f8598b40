// The trees the menu's real builders spawn: each panel's texts with their faces, sizes and
// colours, and where layout puts the connect panel and the settings card in a 1280x720 window
// (the numbers a browser gives for the same boxes; text heights are line heights, so they do
// not depend on the font).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ecs/hierarchy.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/app_state.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"
#include "src/bin/client/ui/main_menu/connect_panel.hpp"
#include "src/bin/client/ui/main_menu/main_menu.hpp"
#include "src/bin/client/ui/main_menu/server_browser.hpp"
#include "src/bin/client/ui/main_menu/settings_panel.hpp"
#include "src/bin/client/ui/palette.hpp"
#include "tests/support/client_driver/client_driver.hpp"

namespace {

using engine::Entity;
using engine::ui::Color;
using namespace client::ui::main_menu;
namespace palette = client::ui::palette;

enum class Face { Regular, Medium, Bold };

struct TextCase {
  std::string value;
  Face face;
  float size;
  Color color;
};

// Some text node shows `c.value` in the face, size and colour of the case, with the menus'
// line height.
void expect_texts(test::ClientDriver& driver, const std::vector<TextCase>& cases) {
  const auto& fonts = driver.world().resource<client::ui::hud::UiFonts>();
  for (const TextCase& c : cases) {
    const engine::ui::FontHandle face = c.face == Face::Regular  ? fonts.regular
                                        : c.face == Face::Medium ? fonts.medium
                                                                 : fonts.bold;
    bool found = false;
    for (auto [text, color] :
         driver.world().query<const engine::ui::Text, const engine::ui::TextColor>()) {
      found = found || (text.value == c.value && text.font == face && text.font_size == c.size &&
                        text.line_height == 1.2f && color.color == c.color);
    }
    EXPECT_TRUE(found) << c.value << " at " << c.size;
  }
}

const Color kWhite = Color::white();

TEST(MenuBuilders, TextsOfEveryPanel) {
  test::ClientDriver driver;
  const Color muted = palette::muted_text();
  const Color orange = Color::srgb(1.0f, 0.624f, 0.039f);
  expect_texts(driver, {
                           // Warning.
                           {"\u26A0", Face::Regular, 64, orange},
                           {"PHOTOSENSITIVITY WARNING", Face::Medium, 34, kWhite},
                           {"Player discretion is advised.", Face::Medium, 17, kWhite},
                           {"Press any key to continue", Face::Regular, 13,
                            Color::srgba(0.557f, 0.557f, 0.576f, 0.6f)},
                           // Loading and connect panels.
                           {"Quarvel", Face::Bold, 34, kWhite},
                           {"unknown", Face::Regular, 11, muted},
                           // Connect panel with the server browser.
                           {"Select a server or enter an address", Face::Regular, 13, muted},
                           {"Servers", Face::Medium, 13, muted},
                           {"\u21BB", Face::Medium, 16, kWhite},
                           {"-/-", Face::Regular, 13, muted},
                           {"Username", Face::Medium, 13, muted},
                           {"Server Address", Face::Medium, 13, muted},
                           {"Connect", Face::Medium, 17, kWhite},
                           // Settings panel.
                           {"Settings", Face::Medium, 17, kWhite},
                           {"Settings", Face::Bold, 34, kWhite},
                           {"Field of View", Face::Regular, 17, kWhite},
                           {"Anisotropic Filtering", Face::Regular, 17, kWhite},
                           {"Normal", Face::Regular, 17, kWhite},
                           {"Clear Asset Cache", Face::Regular, 17, orange},
                           {"Back", Face::Regular, 17, palette::accent()},
                       });
  EXPECT_EQ(driver.world().get<engine::ui::TextColor>(driver.single<ErrorMessageText>())->color,
            palette::error_text());

  driver.go_to(client::AppState::Connecting);
  expect_texts(driver, {
                           {"Connecting", Face::Bold, 34, kWhite},
                           {"Connecting to server...", Face::Regular, 17, muted},
                           {"Cancel", Face::Medium, 17, kWhite},
                       });
}

struct Box {
  float x, y, width, height;
};

void expect_box(test::ClientDriver& driver, Entity entity, Box expected, const char* name) {
  const auto* node = driver.world().get<engine::ui::ComputedNode>(entity);
  ASSERT_NE(node, nullptr) << name;
  EXPECT_NEAR(node->position.x, expected.x, 0.01f) << name;
  EXPECT_NEAR(node->position.y, expected.y, 0.01f) << name;
  EXPECT_NEAR(node->size.x, expected.width, 0.01f) << name;
  EXPECT_NEAR(node->size.y, expected.height, 0.01f) << name;
}

template <class Marker>
Entity row(test::ClientDriver& driver, std::size_t index) {
  for (auto [entity, marker] : driver.world().query<Entity, const Marker>())
    if (marker.index == index) return entity;
  return Entity::null();
}

TEST(MenuBuilders, ConnectPanelAndSettingsCardWhereTheBrowserPutsThem) {
  test::ClientDriver driver;
  driver.finish_start_up_sequence();
  // The connect panel as built, 420 px wide (the skipped cross-fade would leave it at 380); the
  // three 36 px server rows do not fit the list's 112 px and shrink alike to 34.667.
  expect_box(driver, driver.single<ConnectPanelContainer>(), {430, 7.6f, 420, 704.8f},
             "connect panel");
  expect_box(driver, driver.single<ServerListContent>(), {462, 207.2f, 356, 120}, "server list");
  expect_box(driver, row<ServerListRow>(driver, 0), {466, 211.2f, 348, 34.6667f}, "row 0");
  expect_box(driver, row<ServerListRow>(driver, 2), {466, 288.5333f, 348, 34.6667f}, "row 2");
  expect_box(driver, driver.single<RefreshServersButton>(), {790, 171.2f, 28, 28}, "refresh");
  expect_box(driver, driver.single<UsernameInput>(), {462, 380.8f, 356, 44}, "user name");
  expect_box(driver, driver.single<ServerAddressInput>(), {462, 462.4f, 356, 44}, "address");
  expect_box(driver, driver.single<ErrorMessageText>(), {640, 522.4f, 0, 18}, "error line");
  expect_box(driver, driver.single<ConnectButton>(), {462, 564.4f, 356, 50}, "Connect");
  expect_box(driver, driver.single<MainMenuSettingsButton>(), {462, 630.4f, 356, 50}, "Settings");

  // The settings card's 969.8 px do not fit the 720 px window: the card takes the window's
  // height, and its rows (751 px) scroll in the 501.2 px between the title and Back, starting at
  // the top.
  driver.world().insert_resource(MainMenuScreen::Settings);
  driver.frame();
  const Entity card = driver.single<MainMenuSettingsContainer>();
  expect_box(driver, card, {450, 0, 380, 720}, "settings card");
  Entity rows = driver.single<MainMenuFovIncreaseButton>();
  while (driver.world().get<engine::ui::Node>(rows)->overflow.y != engine::ui::OverflowAxis::Scroll)
    rows = driver.world().get<engine::ChildOf>(rows)->parent;
  expect_box(driver, rows, {482, 112.8f, 316, 501.2f}, "rows");
  EXPECT_NEAR(driver.world().get<engine::ui::ComputedNode>(rows)->content_size.y, 751.0f, 0.01f);
  expect_box(driver, driver.single<MainMenuFovIncreaseButton>(), {762, 120.8f, 36, 36}, "FOV +");
  expect_box(driver, driver.single<MainMenuVsyncToggleButton>(), {774, 188.8f, 24, 24}, "VSync");
  expect_box(driver, driver.single<MainMenuVsyncValueText>(), {777, 191.8f, 18, 18}, "check");
  expect_box(driver, driver.single<MainMenuExposureModeToggleButton>(), {698, 584.8f, 100, 36},
             "exposure");
  expect_box(driver, driver.single<MainMenuDiscordRpcToggleButton>(), {718, 720.8f, 80, 36},
             "Discord");
  expect_box(driver, driver.single<MainMenuClearCacheButton>(), {482, 813.8f, 316, 50}, "clear");
  expect_box(driver, driver.single<MainMenuBackButton>(), {482, 638, 316, 50}, "Back");
  // Scrolled to its end (249.8 px), Clear Asset Cache sits at the rows' bottom; Back stays.
  driver.hover(rows);
  driver.world().write_message(engine::input::MouseWheel{.y = -20.0f});
  driver.frames(2);
  expect_box(driver, driver.single<MainMenuClearCacheButton>(), {482, 564, 316, 50},
             "clear at the end");
  expect_box(driver, driver.single<MainMenuBackButton>(), {482, 638, 316, 50}, "Back at the end");
}

}  // namespace
