// The menu's systems one at a time on a bare world: the panel switch, the loading panel's
// progress, and the loading bar's colours.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/ecs/world.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/systems/startup_assets.hpp"
#include "src/bin/client/ui/keyboard_nav.hpp"
#include "src/bin/client/ui/main_menu/connect_panel.hpp"
#include "src/bin/client/ui/main_menu/main_menu.hpp"
#include "src/bin/client/ui/main_menu/menu_materials.hpp"
#include "src/bin/client/ui/main_menu/menu_transition.hpp"
#include "src/bin/client/ui/main_menu/settings_panel.hpp"

namespace {

using namespace client::ui::main_menu;
using client::ui::keyboard_nav::ActiveFocusGroup;
using engine::render::Visibility;

// Runs the panel switch once per case and compares both panels and the keyboard focus. With no
// sequence, or with a fade of 1.0, the chosen screen decides; at 0.5 the choice of Settings has no
// effect yet.
TEST(MainMenuPanels, ShowTheChosenPanelOnlyOnceTheSequenceIsDone) {
  struct Case {
    std::optional<float> fade;  // none: no sequence at all
    MainMenuScreen screen;
    Visibility connect, settings;
  };
  // While the sequence runs the connect panel keeps what the sequence gave it (here: shown).
  const Case cases[] = {
      {std::nullopt, MainMenuScreen::Connect, Visibility::Visible, Visibility::Hidden},
      {std::nullopt, MainMenuScreen::Settings, Visibility::Hidden, Visibility::Visible},
      {0.5f, MainMenuScreen::Connect, Visibility::Visible, Visibility::Hidden},
      {0.5f, MainMenuScreen::Settings, Visibility::Visible, Visibility::Hidden},
      {1.0f, MainMenuScreen::Connect, Visibility::Visible, Visibility::Hidden},
      {1.0f, MainMenuScreen::Settings, Visibility::Hidden, Visibility::Visible},
  };
  for (const Case& c : cases) {
    // A new world for each case keeps the focus group and the optional transition state from
    // leaking into the next one.
    engine::World world;
    world.init_resource<ActiveFocusGroup>();
    const engine::Entity connect = world.spawn(Visibility::Visible, ConnectPanelContainer{});
    // Settings starts out visible, so the cases that expect it hidden show that the update really
    // hides it, even while the sequence runs.
    const engine::Entity settings = world.spawn(Visibility::Visible, MainMenuSettingsContainer{});
    world.insert_resource(c.screen);
    // Only the fade is set and the phase keeps its default, so the cases 0.5 and 1.0 differ in
    // nothing but this value.
    if (c.fade) world.insert_resource(MenuTransitionState{.fade_progress = *c.fade});
    update_main_menu_panels(world);
    const std::string label = c.fade ? std::to_string(*c.fade) : "none";
    EXPECT_EQ(*world.get<Visibility>(connect), c.connect) << label;
    EXPECT_EQ(*world.get<Visibility>(settings), c.settings) << label;
    // The shown settings panel takes the keyboard; a hidden one gives it back.
    const bool shown = c.settings == Visibility::Visible;
    EXPECT_EQ(world.resource<ActiveFocusGroup>().group,
              shown ? std::optional(kMainMenuSettingsGroup) : std::nullopt)
        << label;
    // Going back to Connect in the same world shows that a group once taken is released, not
    // merely that it was never set.
    if (shown) {
      world.insert_resource(MainMenuScreen::Connect);
      update_main_menu_panels(world);
      EXPECT_FALSE(world.resource<ActiveFocusGroup>().group.has_value()) << label;
    }
  }
}

TEST(LoadingProgress, ShowsTheDownloadsStatusAndShareOfAssets) {
  struct Case {
    std::size_t completed, total;
    float percent;
  };
  // The width is completed / total * 100, so 3 of 12 gives 25. An empty total gives 0 instead of a
  // division by zero, and 5 of 4 gives 125 because the share is not capped.
  const Case cases[] = {{0, 0, 0.0f}, {3, 12, 25.0f}, {12, 12, 100.0f}, {5, 4, 125.0f}};
  for (const Case& c : cases) {
    engine::World world;
    const engine::Entity status =
        world.spawn(engine::ui::Text{.value = "Downloading assets..."}, LoadingStatusText{});
    const engine::Entity fill = world.spawn(engine::ui::Node{}, LoadingProgressBarFill{});
    update_loading_progress(world);  // no download yet: nothing changes
    EXPECT_EQ(world.get<engine::ui::Text>(status)->value, "Downloading assets...");

    client::systems::StartupAssetState download;
    // The text is the same in every case while the counts differ, so the label must come from the
    // status itself and not be built from the numbers.
    download.shared_status->value = {"Downloading 3/12", c.completed, c.total, false};
    world.insert_resource(std::move(download));
    update_loading_progress(world);
    EXPECT_EQ(world.get<engine::ui::Text>(status)->value, "Downloading 3/12");
    EXPECT_EQ(world.get<engine::ui::Node>(fill)->width, engine::ui::percent(c.percent))
        << c.completed << "/" << c.total;
  }
}

TEST(ProgressBarGradient, BrightensTheTopAndDarkensTheBottomOfTheLinearColour) {
  const auto accent = ProgressBarGradientMaterial::from_base_srgb({0.039f, 0.518f, 1.0f});
  // Red 0.039 lies on the straight part of the sRGB curve: 0.039 / 12.92 = 0.003019, times 1.3 is
  // 0.003924.
  EXPECT_NEAR(accent.color_top.r, 0.003924f, 1e-5f);
  EXPECT_NEAR(accent.color_top.g, 0.300406f, 1e-5f);
  EXPECT_EQ(accent.color_top.b, 1.0f);  // 1.3 capped
  EXPECT_NEAR(accent.color_bottom.r, 0.002113f, 1e-5f);
  // Green 0.518 is about 0.231082 in linear light; times 0.7 that is 0.161757, and times 1.3 it is
  // the 0.300406 of the top.
  EXPECT_NEAR(accent.color_bottom.g, 0.161757f, 1e-5f);
  EXPECT_FLOAT_EQ(accent.color_bottom.b, 0.7f);
  // Alpha is left out of the scaling, so the bar stays opaque at both ends.
  EXPECT_EQ(accent.color_top.a, 1.0f);
  EXPECT_EQ(accent.color_bottom.a, 1.0f);
}

}  // namespace
