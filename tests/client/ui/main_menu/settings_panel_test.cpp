// The main menu's settings panel as the menu builds it: its tree, switching to it and back, the
// opening fill, and every control pressed with the mouse, saved into a temporary config folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/log/log.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/window/window.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/audio/ui_sound_markers.hpp"
#include "src/bin/client/rendering/ui_icon.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/keyboard_nav.hpp"
#include "src/bin/client/ui/main_menu/connect_panel.hpp"
#include "src/bin/client/ui/main_menu/main_menu.hpp"
#include "src/bin/client/ui/main_menu/settings_panel.hpp"
#include "src/bin/client/ui/settings_controls.hpp"
#include "tests/support/client_driver/client_driver.hpp"

namespace {

using client::GameSettings;
using engine::Entity;
using engine::render::Visibility;
using engine::ui::Color;
using namespace client::ui::main_menu;
namespace settings = client::ui::settings;

// Every test gets its own driver, already past the start-up sequence, and the helpers look their
// node up by marker on each call, so they read the state after the latest frame.
class SettingsPanel : public testing::Test {
 protected:
  SettingsPanel() { driver.finish_start_up_sequence(); }
  // Needs the connect panel in front, since it clicks that panel's settings button. The frame
  // after the click gives the menu's systems another update before a test reads the texts.
  void open() {
    driver.click(driver.single<MainMenuSettingsButton>());
    driver.frame();
  }
  // The marker must sit on exactly one entity that has a Text, as the pointer is not checked. The
  // vsync indicator is an icon, so tests read its UiIcon and Visibility instead.
  template <class Marker>
  std::string text() {
    return driver.world().get<engine::ui::Text>(driver.single<Marker>())->value;
  }
  template <class Marker>
  Color background() {
    return driver.world().get<engine::ui::BackgroundColor>(driver.single<Marker>())->color;
  }
  // Writes past the controls, so a test can store values that no button press would reach. The
  // function shares its name with the namespace alias, but `settings::` still finds the namespace
  // because lookup before `::` ignores functions.
  GameSettings& settings() { return *driver.world().resource_mut<GameSettings>(); }

  test::ClientDriver driver;
};

// The panel is never opened here, so these are the texts the tree is built with, before any
// opening fills them from the settings.
TEST_F(SettingsPanel, IsBuiltHiddenWithPlaceholdersAndOneNodePerMarker) {
  EXPECT_FALSE(driver.shown<MainMenuSettingsContainer>());
  EXPECT_EQ(text<MainMenuFovValueText>(), "70");
  EXPECT_EQ(text<MainMenuAudioVolumeValueText>(), "50%");
  EXPECT_EQ(text<MainMenuRenderDistanceValueText>(), "1000");
  EXPECT_EQ(text<MainMenuCollisionSoundsValueText>(), "On");
  EXPECT_EQ(text<MainMenuShadowsValueText>(), "On");
  EXPECT_EQ(text<MainMenuVolumetricLightingValueText>(), "On");
  EXPECT_EQ(text<MainMenuExposureModeValueText>(), "Normal");
  EXPECT_EQ(text<MainMenuAnisotropicFilteringValueText>(), "16x");
  EXPECT_EQ(text<MainMenuDiscordRpcValueText>(), "On");
  // Vsync has no On or Off text: its value node carries a check icon that is shown or hidden. The
  // assertion after this ends the test before a null pointer could be read.
  const auto* check =
      driver.world().get<client::rendering::UiIcon>(driver.single<MainMenuVsyncValueText>());
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->name, "check");
  EXPECT_EQ(check->size, 18u);
  // The icon itself is not Hidden although the panel is; the panel's own visibility keeps it out
  // of sight.
  EXPECT_EQ(*driver.world().get<Visibility>(driver.single<MainMenuVsyncValueText>()),
            Visibility::Inherited);
  // The step buttons hold a minus or a plus icon of 20 pixels.
  for (Entity button : {driver.single<MainMenuFovDecreaseButton>(),
                        driver.single<MainMenuRenderDistanceIncreaseButton>()}) {
    // The icon has to be the button's first child, as only the front of the list is looked at.
    const Entity icon = driver.world().get<engine::Children>(button)->entities.front();
    EXPECT_EQ(driver.world().get<client::rendering::UiIcon>(icon)->size, 20u);
  }
  const Entity back = driver.single<MainMenuBackButton>();
  EXPECT_TRUE(driver.world().has<client::audio::UiReturnSound>(back));
  const Entity back_label = driver.world().get<engine::Children>(back)->entities.front();
  EXPECT_EQ(driver.world().get<engine::ui::Text>(back_label)->value, "Back");
  EXPECT_EQ(driver.world().get<engine::ui::TextColor>(back_label)->color,
            Color::srgb(0.039f, 0.518f, 1.0f));
}

TEST_F(SettingsPanel, SettingsAndBackSwitchPanelsAndEveryOpeningShowsTheSettings) {
  settings().fov = 150.0f;  // outside the control's range, as a hand-edited file may have it
  settings().vsync = false;
  settings().shadows_enabled = false;
  settings().discord_rpc_enabled = false;
  // The settings are changed before the panel opens, so the values below can only come from the
  // opening fill and not from a button press.
  open();
  EXPECT_TRUE(driver.shown<MainMenuSettingsContainer>());
  EXPECT_FALSE(driver.shown<ConnectPanelContainer>());
  // The text gives the stored value without clamping it to the control's range, whose upper bound
  // is 120.
  EXPECT_EQ(text<MainMenuFovValueText>(), "150");
  // With shadows off this text names the missing requirement, whatever the volumetric setting
  // itself holds.
  EXPECT_EQ(text<MainMenuVolumetricLightingValueText>(), "Off (needs shadows)");
  EXPECT_EQ(text<MainMenuDiscordRpcValueText>(), "Off");
  EXPECT_EQ(*driver.world().get<Visibility>(driver.single<MainMenuVsyncValueText>()),
            Visibility::Hidden);
  EXPECT_EQ(background<MainMenuVsyncToggleButton>(), settings::colors::idle());

  driver.click(driver.single<MainMenuBackButton>());
  EXPECT_FALSE(driver.shown<MainMenuSettingsContainer>());
  EXPECT_TRUE(driver.shown<ConnectPanelContainer>());
  // Closing has to reset this flag. The fov is then changed while the panel is closed, and the
  // next opening must show 95 and not the 150 of the first fill.
  EXPECT_FALSE(driver.world().resource<MainMenuSettingsInitialized>().value);
  settings().fov = 95.0f;
  open();
  EXPECT_EQ(text<MainMenuFovValueText>(), "95");
  // The Discord text follows the setting while the panel is open.
  settings().discord_rpc_enabled = true;
  driver.frame();
  EXPECT_EQ(text<MainMenuDiscordRpcValueText>(), "On");
}

// The card is taller than the default 1280x720 window, and windows go down to 600 px: its rows
// scroll between the title and Back, which stays in view where it is. Every control comes into
// reach by the wheel and by keyboard focus.
TEST_F(SettingsPanel, EveryControlIsReachableAndBackStaysInViewInWindowsDownTo600Pixels) {
  using engine::input::KeyCode;
  // Returns a copy, so a box kept from before a scroll or a resize can be compared with the node's
  // later one.
  const auto box = [&](Entity e) { return *driver.world().get<engine::ui::ComputedNode>(e); };
  // A reference to the live resource: the checks further down read the focus as it is after each
  // key press.
  const auto& focus = driver.world().resource<client::ui::keyboard_nav::ActiveFocusGroup>();
  for (const std::uint32_t height : {720u, 600u}) {
    SCOPED_TRACE(height);
    // The window is made shorter with the card open: the connect panel does not fit 600 px.
    open();
    // Only the height changes; the frame after it lays the card out anew before its box is
    // measured.
    driver.world().resource_mut<engine::window::Window>()->physical_height = height;
    driver.frame();
    const Entity card = driver.single<MainMenuSettingsContainer>();
    const Entity back = driver.single<MainMenuBackButton>();
    EXPECT_GE(box(card).position.y, 0.0f);
    EXPECT_LE(box(card).rect().max.y, float(height));
    ASSERT_TRUE(driver.in_view(back));
    // Back's place is the fixed point of this round: neither the wheel nor the Tab walk below may
    // move it.
    const engine::ui::Rect back_at = box(back).rect();
    const std::vector<Entity> controls = driver.focus_order(kMainMenuSettingsGroup);
    // Two step buttons each for fov, volume and render distance make 6, the seven toggles 13, and
    // clearing the cache and Back 15. A new control changes this number.
    ASSERT_EQ(controls.size(), 15u);
    EXPECT_EQ(controls.back(), back);
    // Some rows start below the view: the window is too short for them all.
    EXPECT_FALSE(std::ranges::all_of(controls, [&](Entity c) { return driver.in_view(c); }));

    // Back is itself the last control of this loop, so scrolling to it must leave it in place too.
    for (const Entity control : controls) {
      driver.scroll_into_view(control);
      EXPECT_TRUE(driver.in_view(control)) << control.index;
      EXPECT_EQ(box(back).rect(), back_at);
    }
    // Opened again, the card starts at its top with its first control focused; Tab walks every
    // control, each in view when it has the focus.
    driver.click(back);
    ASSERT_TRUE(driver.shown<ConnectPanelContainer>());
    // The settings button has to be clickable for open(), so the window is tall while the connect
    // panel shows and shrinks again once the card is up.
    driver.world().resource_mut<engine::window::Window>()->physical_height = 720;
    open();
    driver.world().resource_mut<engine::window::Window>()->physical_height = height;
    driver.frame();
    // Focus is checked before Tab is pressed, so the first round tests where opening puts it. No
    // Tab follows Back, which leaves the focus there for the Enter below.
    for (const Entity control : controls) {
      EXPECT_EQ(focus.focused, control);
      EXPECT_TRUE(driver.in_view(control)) << control.index;
      if (control != back) driver.press(KeyCode::Tab);
    }
    EXPECT_EQ(box(back).rect(), back_at);
    driver.press(KeyCode::Enter);
    driver.frame();
    EXPECT_TRUE(driver.shown<ConnectPanelContainer>());
    // Leaving by keyboard must also release the focus group, or keys would go on acting on the
    // hidden card.
    EXPECT_FALSE(focus.group.has_value());
    // The next round begins with open(), which needs the tall window again.
    driver.world().resource_mut<engine::window::Window>()->physical_height = 720;
  }
}

TEST_F(SettingsPanel, EachPressChangesShowsAndSavesItsSetting) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // One row of the table: `start` prepares the settings, `button` is clicked `presses` times, then
  // `expected` judges the stored value and `text` what `display` shows. Entities are found through
  // functions because each row runs in an app of its own, which does not exist yet when the table
  // is built.
  struct Case {
    const char* name;
    std::function<void(GameSettings&)> start;
    std::function<Entity(test::ClientDriver&)> button;
    int presses;
    std::function<bool(const GameSettings&)> expected;
    // Need not belong to the button pressed: the shadows row reads the volumetric lighting text.
    std::function<Entity(test::ClientDriver&)> display;
    std::string text;
  };
  // The marker is passed only for its type. The inner lambda uses it within decltype alone, so it
  // captures nothing and stays valid after this call returns.
  auto on = [](auto marker) {
    return [](test::ClientDriver& d) { return d.single<decltype(marker)>(); };
  };
  // The rows pin the steps and bounds: volume moves by 0.05 within 0 to 1, fov by 5 within 30 to
  // 120, render distance by 50 and not below 10. Ten presses from 500 reach 50 after nine, and the
  // tenth stops at 10 instead of 0. A fov outside the range still steps by 5 when moving towards
  // it, so 150 goes down to 145, while a press away from it lands on the nearer bound. NaN goes to
  // the bound in the direction pressed.
  const std::vector<Case> cases = {
      {"volume down from 0.5 shows whole steps", [](GameSettings& s) { s.audio_volume = 0.5f; },
       on(MainMenuAudioVolumeDecreaseButton{}), 2,
       [](const GameSettings& s) { return std::abs(s.audio_volume - 0.4f) < 1e-6f; },
       on(MainMenuAudioVolumeValueText{}), "40%"},
      {"volume down to the bound", [](GameSettings& s) { s.audio_volume = 0.05f; },
       on(MainMenuAudioVolumeDecreaseButton{}), 2,
       [](const GameSettings& s) { return s.audio_volume == 0.0f; },
       on(MainMenuAudioVolumeValueText{}), "0%"},
      {"volume up stops at 100%", [](GameSettings& s) { s.audio_volume = 0.95f; },
       on(MainMenuAudioVolumeIncreaseButton{}), 3,
       [](const GameSettings& s) { return s.audio_volume == 1.0f; },
       on(MainMenuAudioVolumeValueText{}), "100%"},
      {"fov at its lower bound stays", [](GameSettings& s) { s.fov = 30.0f; },
       on(MainMenuFovDecreaseButton{}), 1, [](const GameSettings& s) { return s.fov == 30.0f; },
       on(MainMenuFovValueText{}), "30"},
      {"fov above the range steps down", [](GameSettings& s) { s.fov = 150.0f; },
       on(MainMenuFovDecreaseButton{}), 1, [](const GameSettings& s) { return s.fov == 145.0f; },
       on(MainMenuFovValueText{}), "145"},
      {"fov above the range goes up to the bound", [](GameSettings& s) { s.fov = 150.0f; },
       on(MainMenuFovIncreaseButton{}), 1, [](const GameSettings& s) { return s.fov == 120.0f; },
       on(MainMenuFovValueText{}), "120"},
      {"fov below the range goes down to the bound", [](GameSettings& s) { s.fov = 20.0f; },
       on(MainMenuFovDecreaseButton{}), 1, [](const GameSettings& s) { return s.fov == 30.0f; },
       on(MainMenuFovValueText{}), "30"},
      {"a fov that is no number steps down to the bound", [nan](GameSettings& s) { s.fov = nan; },
       on(MainMenuFovDecreaseButton{}), 1, [](const GameSettings& s) { return s.fov == 30.0f; },
       on(MainMenuFovValueText{}), "30"},
      {"a fov that is no number steps up to the bound", [nan](GameSettings& s) { s.fov = nan; },
       on(MainMenuFovIncreaseButton{}), 1, [](const GameSettings& s) { return s.fov == 120.0f; },
       on(MainMenuFovValueText{}), "120"},
      {"render distance stops at 10", [](GameSettings& s) { s.render_distance = 500.0f; },
       on(MainMenuRenderDistanceDecreaseButton{}), 10,
       [](const GameSettings& s) { return s.render_distance == 10.0f; },
       on(MainMenuRenderDistanceValueText{}), "10"},
      {"render distance up from 10", [](GameSettings& s) { s.render_distance = 10.0f; },
       on(MainMenuRenderDistanceIncreaseButton{}), 1,
       [](const GameSettings& s) { return s.render_distance == 60.0f; },
       on(MainMenuRenderDistanceValueText{}), "60"},
      {"collision sounds cycle", [](GameSettings&) {}, on(MainMenuCollisionSoundsToggleButton{}), 2,
       [](const GameSettings& s) {
         // `start` leaves this setting alone, so the two presses count from the mode a new driver
         // begins with.
         return s.collision_sounds_mode == client::CollisionSoundsMode::Auto;
       },
       on(MainMenuCollisionSoundsValueText{}), "Auto"},
      {"exposure cycles back to normal", [](GameSettings&) {},
       on(MainMenuExposureModeToggleButton{}), 4,
       [](const GameSettings& s) { return s.exposure_mode == client::ExposureMode::Normal; },
       on(MainMenuExposureModeValueText{}), "Normal"},
      {"exposure once", [](GameSettings&) {}, on(MainMenuExposureModeToggleButton{}), 3,
       [](const GameSettings& s) { return s.exposure_mode == client::ExposureMode::Off; },
       on(MainMenuExposureModeValueText{}), "Off"},
      {"anisotropy 16 goes off, then 2x", [](GameSettings& s) { s.anisotropic_filtering = 16; },
       on(MainMenuAnisotropicFilteringToggleButton{}), 2,
       [](const GameSettings& s) { return s.anisotropic_filtering == 2; },
       on(MainMenuAnisotropicFilteringValueText{}), "2x"},
      {"an odd anisotropy goes to 1", [](GameSettings& s) { s.anisotropic_filtering = 6; },
       on(MainMenuAnisotropicFilteringToggleButton{}), 1,
       [](const GameSettings& s) { return s.anisotropic_filtering == 1; },
       on(MainMenuAnisotropicFilteringValueText{}), "Off"},
      {"volumetric lighting flips without shadows, its text stays",
       [](GameSettings& s) { s.shadows_enabled = false; },
       on(MainMenuVolumetricLightingToggleButton{}), 1,
       [](const GameSettings& s) { return !s.volumetric_lighting; },
       on(MainMenuVolumetricLightingValueText{}), "Off (needs shadows)"},
      {"shadows on show the stored volumetric value",
       [](GameSettings& s) { s.shadows_enabled = false, s.volumetric_lighting = false; },
       on(MainMenuShadowsToggleButton{}), 1,
       [](const GameSettings& s) { return s.shadows_enabled; },
       on(MainMenuVolumetricLightingValueText{}), "Off"},
      {"discord off", [](GameSettings&) {}, on(MainMenuDiscordRpcToggleButton{}), 1,
       [](const GameSettings& s) { return !s.discord_rpc_enabled; },
       on(MainMenuDiscordRpcValueText{}), "Off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Hides the fixture's driver, so every call in this loop goes to the row's own app and no
    // setting changed in memory carries over to the next row.
    test::ClientDriver driver;
    driver.finish_start_up_sequence();
    // Has to come before the panel opens, so that the opening fill and the first press both work
    // from the prepared value.
    c.start(*driver.world().resource_mut<GameSettings>());
    driver.click(driver.single<MainMenuSettingsButton>());
    driver.frame();
    // Rows low on the card start outside the view, where a click would miss them.
    driver.scroll_into_view(c.button(driver));
    for (int i = 0; i < c.presses; ++i) driver.click(c.button(driver));
    const GameSettings& now = driver.world().resource<GameSettings>();
    EXPECT_TRUE(c.expected(now));
    EXPECT_EQ(driver.world().get<engine::ui::Text>(c.display(driver))->value, c.text);
    // Saved after the press; a value that is no number never reaches the file.
    EXPECT_EQ(client::load_settings(), now);
  }
}

TEST_F(SettingsPanel, VsyncShowsItsStateByColourAndIndicator) {
  open();
  const Entity vsync = driver.single<MainMenuVsyncToggleButton>();
  // The pointer rests on the button with vsync on; the background must keep the colour that tells
  // the state, unlike the shadows button below, which lights up.
  driver.hover(vsync);
  EXPECT_EQ(background<MainMenuVsyncToggleButton>(), settings::colors::vsync_on())
      << "no hover colour";
  driver.click(vsync);
  EXPECT_FALSE(driver.world().resource<GameSettings>().vsync);
  // Read back from the file, so the click must have saved the change and not only altered the
  // resource.
  EXPECT_FALSE(client::load_settings().vsync);
  EXPECT_EQ(background<MainMenuVsyncToggleButton>(), settings::colors::idle());
  EXPECT_EQ(*driver.world().get<Visibility>(driver.single<MainMenuVsyncValueText>()),
            Visibility::Hidden);
  // Hovering another button lights it; leaving gives the idle colour back.
  const Entity shadows = driver.single<MainMenuShadowsToggleButton>();
  driver.hover(shadows);
  EXPECT_EQ(background<MainMenuShadowsToggleButton>(), settings::colors::hover());
  // Moving on to the vsync button is what takes the pointer off the shadows button.
  driver.hover(vsync);
  EXPECT_EQ(background<MainMenuShadowsToggleButton>(), settings::colors::idle());
}

TEST_F(SettingsPanel, ClearAssetCacheEmptiesTheCacheAndFetchesTheStartupPackAgain) {
  // A file in a subfolder is planted, so the check at the end covers nested content and not only
  // an empty root.
  const std::filesystem::path cache = quarvel::app_dirs::asset_cache_root();
  std::filesystem::create_directories(cache / "sound");
  { std::ofstream(cache / "sound" / "click.ogg") << "x"; }
  // The first download has to count as finished before the click, so that the one started
  // afterwards is clearly a second.
  driver.finish_download();
  open();
  engine::log::Capture capture;
  using engine::input::MouseButton;
  driver.scroll_into_view(driver.single<MainMenuClearCacheButton>());
  driver.hover(driver.single<MainMenuClearCacheButton>());
  // Press and release are sent by hand with a frame after each, because the pressed colour exists
  // only while the button is held.
  driver.world().resource_mut<engine::input::ButtonInput<MouseButton>>()->press(MouseButton::Left);
  driver.frame();
  EXPECT_EQ(background<MainMenuClearCacheButton>(), settings::colors::clear_pressed());
  driver.world().resource_mut<engine::input::ButtonInput<MouseButton>>()->release(
      MouseButton::Left);
  driver.frame();
  // The pointer has not moved, so after the release the button goes back to its hover colour and
  // not to idle.
  EXPECT_EQ(background<MainMenuClearCacheButton>(), settings::colors::hover());
  EXPECT_TRUE(capture.contains("Cleared asset cache"));
  // The cache folder itself must still be there; only what it held is gone.
  EXPECT_TRUE(std::filesystem::is_directory(cache));
  EXPECT_FALSE(std::filesystem::exists(cache / "sound"));
  // A fresh download record, whose worker starts in the menu's next frame.
  const auto& download = driver.world().resource<client::systems::StartupAssetState>();
  EXPECT_NE(download.shared_status, driver.download);
  EXPECT_TRUE(download.started);
}

// Needs no app: setting_text works on a plain GameSettings value.
TEST(SettingTexts, WholeNumbersSaturateAndPercentsDropTheFractionButNotAStepsError) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float fov, volume;
    std::string fov_text, volume_text;
  };
  // Fractions are cut towards zero, so -70.9 gives -70 and not -71. The percentage forgives only a
  // tiny shortfall: 0.39999998 shows 40%, but 0.399 is 39.9 and shows 39%. NaN shows as 0, and
  // values beyond a 32-bit integer stop at its limits, with 3e9 becoming 2147483647.
  const Case cases[] = {
      {70.9f, 0.45f, "70", "45%"},          // 0.45f times 100 in double is 44.99999...
      {-70.9f, 0.39999998f, "-70", "40%"},  // two steps down from 0.5
      {72.5f, 0.399f, "72", "39%"},
      {nan, nan, "0", "0%"},
      {3e9f, 1e30f, "2147483647", "2147483647%"},
      {-3e9f, -1e30f, "-2147483648", "-2147483648%"},
  };
  // Each row tests both texts in one go; the fov and volume values in it have nothing to do with
  // each other.
  for (const Case& c : cases) {
    GameSettings s;
    s.fov = c.fov;
    s.audio_volume = c.volume;
    EXPECT_EQ(settings::setting_text(s, settings::SettingDisplay::Fov), c.fov_text);
    EXPECT_EQ(settings::setting_text(s, settings::SettingDisplay::AudioVolume), c.volume_text);
  }
}

}  // namespace
