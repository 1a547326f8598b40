// The pause menu's settings panel as the game builds it: the values it shows when it opens, the
// settings applied when a game starts, and every control pressed with the mouse, saved into a
// temporary config folder and applied to the camera and the window at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/log/log.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/window/window.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/systems/asset_manager.hpp"
#include "src/bin/client/ui/hud/pause_menu.hpp"
#include "src/bin/client/ui/hud/pause_settings_panel.hpp"
#include "src/bin/client/ui/keyboard_nav.hpp"
#include "src/bin/client/ui/settings_controls.hpp"
#include "tests/support/client_driver/client_driver.hpp"

namespace {

using client::AppState;
using client::GameSettings;
using engine::Entity;
using engine::render::Visibility;
using namespace client::ui::hud;
namespace settings = client::ui::settings;

// A client in a game with the pause menu up.
struct PausedGame {
  // The game starts with `stored` as the settings file gave them.
  void start(const GameSettings& stored = {}) {
    *driver.world().resource_mut<GameSettings>() = stored;
    // The settings resource is written before the state change, so entering the game already finds
    // these values. The frame after it gives the systems a run before a test looks at the camera,
    // the window or the panel.
    driver.go_to(AppState::InGame);
    driver.frame();
  }
  // Needs start() first: the button is looked up by its marker in the running game and clicked
  // with the mouse.
  void open() { driver.click(driver.single<SettingsButton>()); }
  // The panel is taller than the window: its last buttons come into view by the wheel.
  void scroll_to_the_end() {
    // The wheel message carries no position, so the pointer is put over the container first to
    // make that the thing that scrolls.
    driver.hover(driver.single<SettingsMenuContainer>());
    driver.world().write_message(engine::input::MouseWheel{.y = -20.0f});
    driver.frames(2);
  }
  // Reads the text from the entity that carries the marker itself, not from a child. There must be
  // exactly one such entity, and it must have a `Text`, as the result is dereferenced unchecked.
  template <class Marker>
  std::string text() {
    return driver.world().get<engine::ui::Text>(driver.single<Marker>())->value;
  }
  template <class Marker>
  engine::ui::Color background() {
    return driver.world().get<engine::ui::BackgroundColor>(driver.single<Marker>())->color;
  }
  // The VSync row has no wording to compare, so its state is read from the visibility of this
  // entity: Hidden stands for off.
  Visibility check_icon() {
    return *driver.world().get<Visibility>(driver.single<VsyncValueText>());
  }
  // Returns a copy, so call it again after each change. std::get throws if the main camera has any
  // projection other than a perspective one, which fails the test.
  engine::render::PerspectiveProjection camera() {
    return std::get<engine::render::PerspectiveProjection>(
        driver.world()
            .get<engine::render::Camera3d>(driver.single<client::MainCamera>())
            ->projection);
  }
  // Reads the window's own flag and not `GameSettings`, so it tells whether the setting was really
  // passed on.
  bool window_vsync() { return driver.world().resource<engine::window::Window>().vsync; }

  test::ClientDriver driver;
};

// Inheriting the helpers lets test bodies call start() and open() directly and hand `*this` to
// functions that take a `PausedGame&`.
class PauseSettings : public testing::Test, public PausedGame {};

// The panel is not opened here: its texts exist while it is closed and are already filled after
// start().
TEST_F(PauseSettings, AGameStartsWithTheStoredSettingsAppliedAndShown) {
  GameSettings stored;
  stored.fov = 72.5f;
  stored.render_distance = 5.0f;
  stored.vsync = false;
  start(stored);
  // The setting is in degrees and the camera's angle in radians, hence the factor pi/180: 72.5
  // degrees is about 1.265.
  EXPECT_FLOAT_EQ(camera().fov, 72.5f * 0.017453292f);
  // The distance becomes the camera's far plane as it stands. A stored 5 is kept, although a press
  // of the row's buttons would not leave a value that low.
  EXPECT_EQ(camera().far, 5.0f);
  EXPECT_FALSE(window_vsync());
  EXPECT_EQ(text<FovValueText>(), "72");
  EXPECT_EQ(text<RenderDistanceValueText>(), "5");
  EXPECT_EQ(background<VsyncToggleButton>(), settings::colors::idle());
}

// One client serves the whole table, so each round closes the panel, swaps the settings and opens
// it again. Without the closing there would be no new opening to test.
TEST_F(PauseSettings, EveryOpeningShowsTheStoredValues) {
  struct Case {
    const char* name;
    // Changes a default `GameSettings`, so a row names just the fields that matter to it.
    std::function<void(GameSettings&)> stored;
    std::function<std::string(PausedGame&)> shown;
    std::string text;
  };
  // The marker is passed for its type alone: decltype(marker) selects which text<Marker>() the
  // returned function calls, so a row can write `shown(FovValueText{})`.
  auto shown = [](auto marker) { return [](PausedGame& t) { return t.text<decltype(marker)>(); }; };
  const std::vector<Case> cases = {
      {"fov drops its fraction", [](GameSettings& s) { s.fov = 72.5f; }, shown(FovValueText{}),
       "72"},
      {"volume drops its fraction", [](GameSettings& s) { s.audio_volume = 0.399f; },
       shown(AudioVolumeValueText{}), "39%"},
      {"render distance below the range", [](GameSettings& s) { s.render_distance = 5.0f; },
       shown(RenderDistanceValueText{}), "5"},
      {"anisotropy 1", [](GameSettings& s) { s.anisotropic_filtering = 1; },
       shown(AnisotropicFilteringValueText{}), "Off"},
      {"anisotropy 3", [](GameSettings& s) { s.anisotropic_filtering = 3; },
       shown(AnisotropicFilteringValueText{}), "Off"},
      {"anisotropy 8", [](GameSettings& s) { s.anisotropic_filtering = 8; },
       shown(AnisotropicFilteringValueText{}), "8x"},
      {"no shadows, no volumetric light",
       [](GameSettings& s) { s.shadows_enabled = false, s.volumetric_lighting = true; },
       shown(VolumetricLightingValueText{}), "Off (needs shadows)"},
      {"shadows off", [](GameSettings& s) { s.shadows_enabled = false; }, shown(ShadowsValueText{}),
       "Off"},
      {"collision sounds auto",
       [](GameSettings& s) { s.collision_sounds_mode = client::CollisionSoundsMode::Auto; },
       shown(CollisionSoundsValueText{}), "Auto"},
      {"exposure", [](GameSettings& s) { s.exposure_mode = client::ExposureMode::SN9C201; },
       shown(ExposureModeValueText{}), "SN9C201"},
      {"discord off", [](GameSettings& s) { s.discord_rpc_enabled = false; },
       shown(DiscordRpcValueText{}), "Off"},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Closed, changed behind the panel's back (as the main menu would), then opened.
    driver.world().resource_mut<client::PauseMenuState>()->settings_open = false;
    // The closing gets a frame of its own, so that the settings change while the panel is already
    // shut.
    driver.frame();
    // Built from the defaults in each round, so that nothing set by an earlier row leaks into this
    // one.
    GameSettings stored;
    c.stored(stored);
    *driver.world().resource_mut<GameSettings>() = stored;
    driver.frame();
    open();
    EXPECT_EQ(c.shown(*this), c.text);
  }
  // VSync off: idle grey, no check.
  driver.world().resource_mut<client::PauseMenuState>()->settings_open = false;
  // Just this field changes; the rest stays as the last row left it, with Discord off. The panel
  // therefore shows Discord as off at the next opening, which the check after that builds on.
  driver.world().resource_mut<GameSettings>()->vsync = false;
  driver.frame();
  open();
  EXPECT_EQ(check_icon(), Visibility::Hidden);
  EXPECT_EQ(background<VsyncToggleButton>(), settings::colors::idle());

  // Discord's text too is refilled in the frame of the opening, not a frame later.
  driver.world().resource_mut<client::PauseMenuState>()->settings_open = false;
  // Turns on what the panel last showed as off, so a text that was not refilled would still read
  // "Off".
  driver.world().resource_mut<GameSettings>()->discord_rpc_enabled = true;
  driver.frame();
  using engine::input::MouseButton;
  driver.hover(driver.single<SettingsButton>());
  // The press is set by hand and followed by a single frame, so the text is read in the very frame
  // that opens the panel.
  driver.world().resource_mut<engine::input::ButtonInput<MouseButton>>()->press(MouseButton::Left);
  driver.frame();
  EXPECT_EQ(text<DiscordRpcValueText>(), "On");
}

// Every row gets a new game with default settings, so the expected values show one step from the
// default: the field of view starts at 70 and moves by 5, giving 65 or 75.
TEST_F(PauseSettings, EachButtonChangesShowsAndSavesItsSetting) {
  struct Case {
    const char* name;
    std::function<Entity(test::ClientDriver&)> button;
    std::function<bool(const GameSettings&)> changed;
    std::function<std::string(PausedGame&)> shown;
    std::string text;
  };
  // Returns a function and not an entity, because the look-up has to wait until the row's own game
  // exists.
  auto on = [](auto marker) {
    return [](test::ClientDriver& d) { return d.single<decltype(marker)>(); };
  };
  auto shown = [](auto marker) { return [](PausedGame& t) { return t.text<decltype(marker)>(); }; };
  const std::vector<Case> cases = {
      {"fov down", on(FovDecreaseButton{}), [](const GameSettings& s) { return s.fov == 65; },
       shown(FovValueText{}), "65"},
      {"fov up", on(FovIncreaseButton{}), [](const GameSettings& s) { return s.fov == 75; },
       shown(FovValueText{}), "75"},
      {"volume down", on(AudioVolumeDecreaseButton{}),
       [](const GameSettings& s) { return s.audio_volume == 0.45f; }, shown(AudioVolumeValueText{}),
       "45%"},
      {"volume up", on(AudioVolumeIncreaseButton{}),
       [](const GameSettings& s) { return s.audio_volume == 0.55f; }, shown(AudioVolumeValueText{}),
       "55%"},
      {"distance down", on(RenderDistanceDecreaseButton{}),
       [](const GameSettings& s) { return s.render_distance == 450; },
       shown(RenderDistanceValueText{}), "450"},
      {"distance up", on(RenderDistanceIncreaseButton{}),
       [](const GameSettings& s) { return s.render_distance == 550; },
       shown(RenderDistanceValueText{}), "550"},
      {"collision sounds", on(CollisionSoundsToggleButton{}),
       [](const GameSettings& s) {
         // A single press leads from the default mode to Disabled, which the panel words as "Off".
         return s.collision_sounds_mode == client::CollisionSoundsMode::Disabled;
       },
       shown(CollisionSoundsValueText{}), "Off"},
      {"shadows, which the volumetric row follows", on(ShadowsToggleButton{}),
       [](const GameSettings& s) { return !s.shadows_enabled; },
       shown(VolumetricLightingValueText{}), "Off (needs shadows)"},
      {"volumetric lighting", on(VolumetricLightingToggleButton{}),
       [](const GameSettings& s) { return !s.volumetric_lighting; },
       shown(VolumetricLightingValueText{}), "Off"},
      {"exposure", on(ExposureModeToggleButton{}),
       [](const GameSettings& s) { return s.exposure_mode == client::ExposureMode::Bodycam; },
       shown(ExposureModeValueText{}), "Bodycam"},
      {"anisotropy", on(AnisotropicFilteringToggleButton{}),
       [](const GameSettings& s) { return s.anisotropic_filtering == 1; },
       shown(AnisotropicFilteringValueText{}), "Off"},
      {"discord", on(DiscordRpcToggleButton{}),
       [](const GameSettings& s) { return !s.discord_rpc_enabled; }, shown(DiscordRpcValueText{}),
       "Off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PausedGame t;
    t.start();
    t.open();
    // The lower buttons start outside the window, where the mouse can't reach them, so the button
    // is brought into view before the click.
    t.driver.scroll_into_view(c.button(t.driver));
    t.driver.click(c.button(t.driver));
    const GameSettings& now = t.driver.world().resource<GameSettings>();
    EXPECT_TRUE(c.changed(now));
    EXPECT_EQ(c.shown(t), c.text);
    // Reads the file back and compares it with the whole live settings. A press that changed the
    // resource but didn't save would pass the two checks above and fail here.
    EXPECT_EQ(client::load_settings(), now);
  }
}

// Starts from values the buttons would not produce themselves, a fraction and a distance below the
// range, to show how a press treats them.
TEST_F(PauseSettings, FieldOfViewAndDistanceReachTheCameraAndVsyncTheWindowAtOnce) {
  GameSettings stored;
  stored.fov = 72.5f;
  stored.render_distance = 5.0f;
  start(stored);
  open();
  driver.click(driver.single<FovIncreaseButton>());
  // The step is added to the stored 72.5 and not to the displayed 72. The result is 77.5, which
  // reaches the camera in full and is shown without its fraction.
  EXPECT_EQ(text<FovValueText>(), "77");
  EXPECT_FLOAT_EQ(camera().fov, 77.5f * 0.017453292f);
  driver.click(driver.single<RenderDistanceDecreaseButton>());
  // Pressing "decrease" at 5 raises the distance to 10: the result of a press is brought up to the
  // lowest allowed value, even when the stored one was below it.
  EXPECT_EQ(camera().far, 10.0f);
  EXPECT_EQ(text<RenderDistanceValueText>(), "10");

  // The frame of the press switches the window's presentation.
  using engine::input::MouseButton;
  driver.hover(driver.single<VsyncToggleButton>());
  // Set by hand rather than with click(), so that exactly one frame lies between the press and the
  // checks.
  driver.world().resource_mut<engine::input::ButtonInput<MouseButton>>()->press(MouseButton::Left);
  driver.frame();
  EXPECT_FALSE(window_vsync());
  EXPECT_EQ(check_icon(), Visibility::Hidden);
  EXPECT_EQ(background<VsyncToggleButton>(), settings::colors::idle());
  EXPECT_FALSE(client::load_settings().vsync);
  // The mouse button is let go before the next part, so the change that follows comes from the
  // resource alone and not from a press.
  driver.world().resource_mut<engine::input::ButtonInput<MouseButton>>()->release(
      MouseButton::Left);
  driver.frame();
  // A change made elsewhere (the main menu's twin) reaches the window too.
  driver.world().resource_mut<GameSettings>()->vsync = true;
  driver.frame();
  // One frame without any press is enough, so the window follows the resource and not the button's
  // handler.
  EXPECT_TRUE(window_vsync());
}

// Opening the panel focuses the first button, so the first Tab lands on the second. The fourteenth
// reaches Back and the fifteenth wraps round to the first, which proves that the group holds no
// further button.
TEST_F(PauseSettings, KeyboardWalksTheFifteenButtonsWithCloseLast) {
  start();
  open();
  std::vector<Entity> walked;
  for (int i = 0; i < 15; ++i) {
    driver.press(engine::input::KeyCode::Tab);
    // Read after each Tab and dereferenced unchecked, so a focus must exist at every step.
    walked.push_back(
        *driver.world().resource<client::ui::keyboard_nav::ActiveFocusGroup>().focused);
  }
  const std::vector<Entity> expected = {
      driver.single<FovIncreaseButton>(),  // the first was focused on opening
      driver.single<VsyncToggleButton>(),
      driver.single<AudioVolumeDecreaseButton>(),
      driver.single<AudioVolumeIncreaseButton>(),
      driver.single<RenderDistanceDecreaseButton>(),
      driver.single<RenderDistanceIncreaseButton>(),
      driver.single<CollisionSoundsToggleButton>(),
      driver.single<ShadowsToggleButton>(),
      driver.single<VolumetricLightingToggleButton>(),
      driver.single<ExposureModeToggleButton>(),
      driver.single<AnisotropicFilteringToggleButton>(),
      driver.single<DiscordRpcToggleButton>(),
      driver.single<ClearCacheButton>(),
      driver.single<BackButton>(),
      driver.single<FovDecreaseButton>(),  // round again
  };
  // Compares order and length together: a skipped, doubled or swapped button fails the test.
  EXPECT_EQ(walked, expected);
}

TEST_F(PauseSettings, ClearAssetCacheEmptiesTheCacheAndTheRecordsOfItWithoutSaving) {
  start();
  open();
  // The folder and the file are made here so that there is something to clear.
  const std::filesystem::path cache = quarvel::app_dirs::asset_cache_root();
  std::filesystem::create_directories(cache / "models");
  { std::ofstream(cache / "models" / "chair.glb") << "x"; }
  // The asset manager knew a file that is about to go.
  auto& assets = *driver.world().resource_mut<client::systems::ClientAssetManager>();
  // The id is arbitrary; what matters is that the record points at the file made above, so that it
  // would be stale once the file is gone.
  assets.available_assets[quarvel::protocol::AssetId{7}] = {cache / "models" / "chair.glb",
                                                            "models/chair.glb"};
  scroll_to_the_end();
  // Capturing starts just before the click, so the check that nothing was saved concerns this
  // click and not the steps before it.
  engine::log::Capture log;
  driver.click(driver.single<ClearCacheButton>());
  EXPECT_TRUE(log.contains("Cleared asset cache"));
  EXPECT_TRUE(
      driver.world().resource<client::systems::ClientAssetManager>().available_assets.empty())
      << "its records went with the files";
  EXPECT_FALSE(log.contains("Saved settings"));
  EXPECT_FALSE(std::filesystem::exists(cache / "models"));
  // The contents go but the cache folder itself has to stay.
  EXPECT_TRUE(std::filesystem::is_directory(cache));
}

}  // namespace
