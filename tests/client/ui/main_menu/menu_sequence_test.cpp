// The start-up sequence inside the assembled app: warning, loading, cross-fade, done, and the
// panel switch after it.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "engine/log/log.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/ui/main_menu/connect_panel.hpp"
#include "src/bin/client/ui/main_menu/menu_materials.hpp"

#include "src/bin/client/ui/main_menu/main_menu.hpp"
#include "tests/support/client_driver/client_driver.hpp"

namespace {

using namespace client::ui::main_menu;
using engine::input::ButtonInput;
using engine::input::KeyCode;
using engine::input::MouseButton;
using engine::render::Visibility;

// The menu stepped in quarter seconds, with the download's record held by the test.
class Menu : public test::ClientDriver {
 public:
  Menu()
      : ClientDriver(
            {.frame = std::chrono::milliseconds(250), .max_delta_ms = 1000, .first_frame = false}) {
  }
  template <class Marker>
  float panel_alpha() {
    return world().get<engine::ui::BackgroundColor>(single<Marker>())->color.a;
  }
  template <class Marker>
  engine::ui::Val panel_width() {
    return world().get<engine::ui::Node>(single<Marker>())->width;
  }
  // How far the panel sits below the place the menu root centres it in, after layout.
  template <class Marker>
  float offset_from_centre() {
    const auto& root = *world().get<engine::ui::ComputedNode>(single<MainMenuRoot>());
    const auto& panel = *world().get<engine::ui::ComputedNode>(single<Marker>());
    return panel.position.y - (root.size.y - panel.size.y) / 2.0f;
  }
  void expect_panels(bool warning, bool loading, bool connect, bool aurora) {
    EXPECT_EQ(shown<EpilepyWarningPanel>(), warning);
    EXPECT_EQ(shown<LoadingPanelContainer>(), loading);
    EXPECT_EQ(shown<ConnectPanelContainer>(), connect);
    EXPECT_EQ(shown<AuroraBackground>(), aurora);
  }
  void press(std::optional<KeyCode> key, std::optional<MouseButton> button = {}) {
    world().init_resource<ButtonInput<KeyCode>>();
    world().init_resource<ButtonInput<MouseButton>>();
    if (key) world().resource_mut<ButtonInput<KeyCode>>()->press(*key);
    if (button) world().resource_mut<ButtonInput<MouseButton>>()->press(*button);
  }
};

TEST(MenuSequence, WarningThenLoadingThenCrossFadeThenThePanelSwitch) {
  Menu menu;
  const engine::Entity settings =
      menu.world().spawn(engine::ui::Node{}, Visibility::Hidden, MainMenuSettingsContainer{});
  auto settings_shown = [&] {
    return *menu.world().get<Visibility>(settings) == Visibility::Visible;
  };
  menu.frame();  // clock 0.25 s: the warning's start
  menu.expect_panels(true, false, false, false);
  menu.frames(19);  // 4.75 s of warning
  EXPECT_EQ(menu.transition().phase, MenuTransitionPhase::Warning);
  menu.frame();  // 5 s
  EXPECT_EQ(menu.transition().phase, MenuTransitionPhase::Loading);
  menu.expect_panels(false, true, false, true);

  // The download takes its time: the loading panel stays, however long.
  menu.frames(8);
  menu.expect_panels(false, true, false, true);
  EXPECT_FALSE(menu.transition().crossfade_started);

  // Complete after more than 0.8 s of loading: the fade starts in the next frame, and a
  // quarter second is half of it (e = 0.875).
  menu.finish_download();
  menu.frame();
  EXPECT_FLOAT_EQ(menu.transition().fade_progress, 0.5f);
  menu.expect_panels(false, true, true, true);
  EXPECT_FALSE(settings_shown());
  EXPECT_FLOAT_EQ(menu.panel_alpha<LoadingPanelContainer>(), 0.125f);
  EXPECT_EQ(menu.panel_width<LoadingPanelContainer>(), engine::ui::px(363.375f));
  EXPECT_NEAR(menu.offset_from_centre<LoadingPanelContainer>(), -26.25f, 1e-3f);
  EXPECT_FLOAT_EQ(menu.panel_alpha<ConnectPanelContainer>(), 0.875f);
  EXPECT_EQ(menu.panel_width<ConnectPanelContainer>(), engine::ui::px(377.625f));
  EXPECT_NEAR(menu.offset_from_centre<ConnectPanelContainer>(), 3.75f, 1e-3f);

  menu.frame();
  EXPECT_EQ(menu.transition().phase, MenuTransitionPhase::Done);
  menu.expect_panels(false, false, true, true);
  EXPECT_FLOAT_EQ(menu.panel_alpha<ConnectPanelContainer>(), 1.0f);
  EXPECT_EQ(menu.panel_width<ConnectPanelContainer>(), engine::ui::px(380.0f));
  EXPECT_NEAR(menu.offset_from_centre<ConnectPanelContainer>(), 0.0f, 1e-3f);

  // From here on the panel switch decides, in the frame of the switch and in every frame after.
  for (MainMenuScreen screen :
       {MainMenuScreen::Settings, MainMenuScreen::Settings, MainMenuScreen::Connect}) {
    menu.world().insert_resource(screen);
    menu.frame();
    EXPECT_EQ(menu.shown<ConnectPanelContainer>(), screen == MainMenuScreen::Connect);
    EXPECT_EQ(settings_shown(), screen == MainMenuScreen::Settings);
  }
}

TEST(MenuSequence, OnlySpaceEnterEscapeAndTheLeftAndRightButtonsSkipTheWarning) {
  struct Case {
    std::optional<KeyCode> key;
    std::optional<MouseButton> button;
    bool skips;
  };
  const Case cases[] = {
      {KeyCode::Space, {}, true},        {KeyCode::Enter, {}, true},
      {KeyCode::Escape, {}, true},       {{}, MouseButton::Left, true},
      {{}, MouseButton::Right, true},    {KeyCode::KeyA, {}, false},
      {KeyCode::NumpadEnter, {}, false}, {{}, MouseButton::Middle, false},
  };
  for (const Case& c : cases) {
    const int name = c.key ? static_cast<int>(*c.key) : -1 - static_cast<int>(*c.button);
    Menu menu;
    menu.frame();
    menu.press(c.key, c.button);
    engine::log::Capture capture;
    menu.frame();  // 0.5 s
    EXPECT_EQ(menu.transition().phase == MenuTransitionPhase::Loading, c.skips) << name;
    EXPECT_EQ(capture.contains("epilepsy warning skipped by user"), c.skips) << name;
    // The loading phase starts, and shows, in the frame of the skip.
    EXPECT_EQ(menu.shown<LoadingPanelContainer>(), c.skips) << name;
    if (c.skips) {
      EXPECT_FLOAT_EQ(menu.transition().phase_start, 0.5f) << name;
    }
  }
}

TEST(MenuSequence, AFinishedDownloadStillGetsTheLeastLoadingTime) {
  Menu menu;
  menu.frame();
  menu.finish_download();
  menu.press(KeyCode::Space);
  menu.frame();  // skipped: loading from 0.5 s
  std::vector<float> fades;
  for (int i = 0; i < 5; ++i) {
    menu.frame();
    fades.push_back(menu.transition().fade_progress);
  }
  // 0.25, 0.5 and 0.75 s are short of 0.8 s; at 1 s the fade starts and takes half a second.
  EXPECT_EQ(fades, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.5f, 1.0f}));
  EXPECT_EQ(menu.transition().phase, MenuTransitionPhase::Done);
}

TEST(MenuSequence, ALongFrameRunsTheWholeFadeAndEndsIt) {
  Menu menu;
  menu.frame();
  menu.finish_download();
  menu.frames(23);  // the warning, then 0.75 s of loading
  ASSERT_EQ(menu.transition().phase, MenuTransitionPhase::Loading);
  ASSERT_FALSE(menu.transition().crossfade_started);
  menu.frame(std::chrono::milliseconds(600));
  EXPECT_TRUE(menu.transition().crossfade_started);
  EXPECT_EQ(menu.transition().phase, MenuTransitionPhase::Done);
  menu.expect_panels(false, false, true, true);
}

}  // namespace
