// The pause menu in the running client: when it shows, its two panels and focus groups, its
// buttons, and leaving the game through it.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/log/log.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/chat/chat.hpp"
#include "src/bin/client/ui/chat/chat_state.hpp"
#include "src/bin/client/ui/hud/disconnect_screen.hpp"
#include "src/bin/client/ui/hud/pause_menu.hpp"
#include "src/bin/client/ui/hud/pause_settings_panel.hpp"
#include "src/bin/client/ui/keyboard_nav.hpp"
#include "src/bin/client/ui/net_graph/net_graph.hpp"
#include "src/bin/client/ui/palette.hpp"
#include "src/bin/client/ui/scoreboard/scoreboard.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu_state.hpp"
#include "tests/support/client_driver/client_driver.hpp"

namespace {

using client::AppState;
using engine::Entity;
using engine::render::Visibility;
using engine::ui::Color;
using namespace client::ui::hud;
using client::ui::keyboard_nav::ActiveFocusGroup;
namespace palette = client::ui::palette;

// Starts each test inside the game with the cursor free, the state in which the pause menu shows.
class PauseMenuTest : public testing::Test {
 protected:
  // The members are initialised before this body runs, so driver is ready although it is declared
  // further down.
  PauseMenuTest() { driver.go_to(AppState::InGame); }

  Visibility visibility_of(Entity entity) { return *driver.world().get<Visibility>(entity); }
  // Reads the value set on the one entity with this marker, not whether it can be seen in the end:
  // Inherited leaves that to the parent.
  template <class Marker>
  Visibility visibility() {
    return visibility_of(driver.single<Marker>());
  }
  template <class Marker>
  Color background() {
    return driver.world().get<engine::ui::BackgroundColor>(driver.single<Marker>())->color;
  }
  // Sets only the resource and leaves the window alone. The frame that follows lets the menu
  // react, so callers can check it straight away.
  void lock_cursor(bool locked) {
    driver.world().resource_mut<client::CursorLocked>()->value = locked;
    driver.frame();
  }
  const ActiveFocusGroup& focus() { return driver.world().resource<ActiveFocusGroup>(); }
  bool settings_open() { return driver.world().resource<client::PauseMenuState>().settings_open; }

  test::ClientDriver driver;
};

TEST_F(PauseMenuTest, ShowsOnlyWhileTheCursorIsFreeAndNoOtherScreenHoldsIt) {
  struct Case {
    bool locked, spawn_menu, chat, shown;
  };
  // All eight combinations of the three flags; the menu shows only in the one where none is set.
  const Case cases[] = {
      {false, false, false, true}, {true, false, false, false}, {false, true, false, false},
      {false, false, true, false}, {true, true, false, false},  {true, false, true, false},
      {false, true, true, false},  {true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "locked " << c.locked << ", spawn menu " << c.spawn_menu
                                    << ", chat " << c.chat);
    // Both flags are set before lock_cursor runs its frame, so the menu sees the three values of a
    // case together.
    driver.world().resource_mut<client::ui::spawnmenu::SpawnMenuState>()->is_open = c.spawn_menu;
    driver.world().resource_mut<client::ui::chat::ChatState>()->is_open = c.chat;
    lock_cursor(c.locked);
    EXPECT_EQ(visibility<PauseMenu>(), c.shown ? Visibility::Visible : Visibility::Hidden);
    if (c.shown) {
      EXPECT_EQ(focus().group, kPauseMainGroup);
    }
  }
}

TEST_F(PauseMenuTest, SettingsOpensBesideTheMainPanelAndCloseOrALockedCursorShutsIt) {
  // Entering the game shows the menu on its main panel at once.
  EXPECT_EQ(visibility<PauseMenu>(), Visibility::Visible);
  EXPECT_EQ(visibility<MainMenuContainer>(), Visibility::Inherited);
  EXPECT_EQ(visibility<SettingsMenuContainer>(), Visibility::Hidden);
  EXPECT_EQ(focus().group, kPauseMainGroup);
  // The marker cannot be deduced from an argument, hence the calls through operator(). The result
  // is the middle of the panel on the x axis.
  const auto centre = [&]<class Marker>() {
    const auto* node = driver.world().get<engine::ui::ComputedNode>(driver.single<Marker>());
    return node->position.x + node->size.x / 2;
  };
  const float screen_centre = driver.world().resource<engine::window::Window>().width() / 2;
  // In a window 1280 wide the centre is 640, so the main panel is centred at 452, and the settings
  // panel further down at 808.
  EXPECT_FLOAT_EQ(centre.operator()<MainMenuContainer>(), screen_centre - 188);

  driver.click(driver.single<SettingsButton>());
  EXPECT_TRUE(settings_open());
  EXPECT_EQ(visibility<SettingsMenuContainer>(), Visibility::Inherited);
  EXPECT_EQ(focus().group, kPauseSettingsGroup);
  // The hidden panel kept its place: the row did not move.
  EXPECT_FLOAT_EQ(centre.operator()<MainMenuContainer>(), screen_centre - 188);
  EXPECT_FLOAT_EQ(centre.operator()<SettingsMenuContainer>(), screen_centre + 168);

  // A focused node survives frames while its group stays.
  const Entity close = driver.single<BackButton>();
  // Set by hand, then left for two frames: the menu may put its group in place each frame, but
  // must not clear the focused node while the group is unchanged.
  driver.world().resource_mut<ActiveFocusGroup>()->focused = close;
  driver.frames(2);
  EXPECT_EQ(focus().focused, close);

  driver.click(driver.single<SettingsButton>());  // again: stays open
  EXPECT_TRUE(settings_open());
  driver.click(close);
  EXPECT_FALSE(settings_open());
  EXPECT_EQ(visibility<SettingsMenuContainer>(), Visibility::Hidden);
  EXPECT_EQ(focus().group, kPauseMainGroup);

  driver.click(driver.single<SettingsButton>());
  // Capturing the cursor with the settings open must also close them. The proof comes when it is
  // released again: the menu returns on its main panel.
  lock_cursor(true);
  EXPECT_EQ(visibility<PauseMenu>(), Visibility::Hidden);
  // A hidden menu holds no focus group, so the keyboard cannot reach its buttons.
  EXPECT_FALSE(focus().group.has_value());
  lock_cursor(false);
  EXPECT_EQ(visibility<PauseMenu>(), Visibility::Visible);
  EXPECT_EQ(visibility<SettingsMenuContainer>(), Visibility::Hidden);
  EXPECT_EQ(focus().group, kPauseMainGroup);
}

// The settings card is taller than the default 1280x720 window, and windows go down to 600 px:
// its rows scroll between the title and Close, which stays in view where it is. Every control
// comes into reach by the wheel and by keyboard focus; rows and buttons keep their heights.
TEST_F(PauseMenuTest, EveryControlIsReachableAndCloseStaysInViewInWindowsDownTo600Pixels) {
  const auto box = [&](Entity e) { return *driver.world().get<engine::ui::ComputedNode>(e); };
  // The same client is used for both heights, so each round has to end with the settings closed.
  for (const std::uint32_t height : {720u, 600u}) {
    SCOPED_TRACE(height);
    driver.world().resource_mut<engine::window::Window>()->physical_height = height;
    driver.click(driver.single<SettingsButton>());
    driver.frame();
    const Entity card = driver.single<SettingsMenuContainer>();
    const Entity close = driver.single<BackButton>();
    EXPECT_GE(box(card).position.y, 0.0f);
    EXPECT_LE(box(card).rect().max.y, float(height));
    ASSERT_TRUE(driver.in_view(close));
    // Kept from before any scrolling and compared after each step, which shows that Close does not
    // move with the rows.
    const engine::ui::Rect close_at = box(close).rect();
    EXPECT_EQ(box(close).size.y, 50.0f);
    EXPECT_EQ(box(driver.single<ClearCacheButton>()).size.y, 50.0f);
    // Focus order must end with Close. A control added to or taken from the panel changes the
    // count of 15.
    const std::vector<Entity> controls = driver.focus_order(kPauseSettingsGroup);
    ASSERT_EQ(controls.size(), 15u);
    EXPECT_EQ(controls.back(), close);
    // At the start this button has to be out of view. If the rows all fitted, the loop below would
    // pass without any scrolling.
    EXPECT_FALSE(driver.in_view(driver.single<ClearCacheButton>()));

    for (const Entity control : controls) {
      driver.scroll_into_view(control);
      EXPECT_TRUE(driver.in_view(control)) << control.index;
      EXPECT_EQ(box(close).rect(), close_at);
    }
    driver.click(close);
    EXPECT_FALSE(settings_open());

    // By the keyboard: the card opens at its top with the first control focused; Tab walks
    // every control, each in view when it has the focus, and Enter on Close shuts the card.
    driver.click(driver.single<SettingsButton>());
    // The wheel pass ended at the bottom of the list, so finding the first control in view also
    // shows that the card opens at its top again.
    driver.frame();
    for (const Entity control : controls) {
      EXPECT_EQ(focus().focused, control);
      EXPECT_TRUE(driver.in_view(control)) << control.index;
      // No Tab after the last control: 14 presses for 15 controls leave the focus on Close, where
      // Enter is needed.
      if (control != close) driver.press(engine::input::KeyCode::Tab);
    }
    EXPECT_EQ(box(close).rect(), close_at);
    driver.press(engine::input::KeyCode::Enter);
    EXPECT_FALSE(settings_open());
  }
}

TEST_F(PauseMenuTest, LiesOverUiThatAppearsLaterInTheGame) {
  // A name tag, say, spawned once a player joins.
  const Entity later = driver.world().spawn(engine::ui::Node{
      .position_type = engine::ui::PositionType::Absolute, .width = engine::ui::px(10)});
  driver.frame();
  const auto& stack = driver.world().resource<engine::ui::UiStack>().entities;
  // The place in the stack is the drawing order; a higher index lies over a lower one.
  const auto place = [&](Entity e) {
    return std::find(stack.begin(), stack.end(), e) - stack.begin();
  };
  EXPECT_GT(place(driver.single<PauseMenu>()), place(later));
}

TEST_F(PauseMenuTest, ResumeCapturesTheCursorAndTheButtonsLightUpWhenHovered) {
  const Entity resume = driver.single<ResumeButton>();
  driver.hover(resume);
  EXPECT_EQ(background<ResumeButton>(), palette::accent_hovered());
  // Moving to another button must also take the highlight off the first, so both are checked after
  // this one move.
  driver.hover(driver.single<BackToMenuButton>());
  EXPECT_EQ(background<ResumeButton>(), palette::accent());
  EXPECT_EQ(background<BackToMenuButton>(), palette::button_hovered());

  // Has to exist before the click to record the line it logs.
  engine::log::Capture log;
  driver.click(resume);
  EXPECT_TRUE(log.contains("Resume button pressed"));
  const auto& window = driver.world().resource<engine::window::Window>();
  // The grab mode, the visible flag and CursorLocked describe one state and must change together;
  // the menu hides because of the last one.
  EXPECT_EQ(window.cursor_grab, engine::window::CursorGrabMode::Locked);
  EXPECT_FALSE(window.cursor_visible);
  EXPECT_TRUE(driver.world().resource<client::CursorLocked>().value);
  EXPECT_EQ(visibility<PauseMenu>(), Visibility::Hidden);
}

TEST_F(PauseMenuTest, WithoutAWindowResumeOnlyLogs) {
  // With the window gone the button is pressed through the keyboard focus.
  driver.world().remove_resource<engine::window::Window>();
  driver.world().resource_mut<client::ui::keyboard_nav::ActiveFocusGroup>()->focused =
      driver.single<ResumeButton>();
  // Enter presses the focused button, as a click would.
  driver.press(engine::input::KeyCode::Enter);
  driver.frame();
  // The cursor does not count as captured when there is no window to capture it, so the menu must
  // stay up.
  EXPECT_FALSE(driver.world().resource<client::CursorLocked>().value);
  EXPECT_EQ(visibility<PauseMenu>(), Visibility::Visible);
}

TEST_F(PauseMenuTest, BackToMenuLeavesAndTheNextGameStartsCleanWithTheSettingsPanelAsLeft) {
  // Leaves three traces before quitting: a chat line, a visible net graph and an open settings
  // panel. The first two must be gone in the next game; the third is kept.
  client::ui::chat::add_system_chat_message(
      *driver.world().resource_mut<client::ui::chat::ChatState>(), "hello", Color::white());
  driver.world().resource_mut<client::ui::net_graph::NetGraphState>()->visible = true;
  driver.click(driver.single<SettingsButton>());
  driver.click(driver.single<BackToMenuButton>());
  EXPECT_EQ(driver.state(), AppState::MainMenu);
  // Leaving the game has to remove its overlays, or entering again would create a second set and
  // single() would no longer hold.
  EXPECT_TRUE(driver.app().entities_with<PauseMenu>().empty());
  EXPECT_TRUE(driver.app().entities_with<DisconnectScreen>().empty());

  driver.go_to(AppState::InGame);
  driver.frame();
  // One of each overlay (single() holds), the chat empty, the graph hidden.
  EXPECT_TRUE(driver.world().resource<client::ui::chat::ChatState>().messages.empty());
  EXPECT_EQ(visibility<client::ui::net_graph::NetGraphRoot>(), Visibility::Hidden);
  EXPECT_EQ(visibility<client::ui::scoreboard::ScoreboardRoot>(), Visibility::Hidden);
  // Called only for its check that there is exactly one; the result is not needed.
  driver.single<client::ui::chat::ChatRoot>();
  EXPECT_EQ(visibility<DisconnectScreen>(), Visibility::Hidden);
  EXPECT_EQ(visibility<PauseMenu>(), Visibility::Visible);
  // The open panel is remembered from the last game, so the focus starts in the settings group and
  // not in the main one.
  EXPECT_EQ(visibility<SettingsMenuContainer>(), Visibility::Inherited);
  EXPECT_EQ(focus().group, kPauseSettingsGroup);
}

}  // namespace
