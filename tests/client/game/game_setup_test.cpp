/*
 * Moves the client between its menu and in-game states and checks what set-up and cleanup leave in
 * the ECS world. The tests never join a server: they change settings, client state or cache files
 * first, and then enter() requests the state and runs one frame. After that they read entities,
 * resources, captured log lines and files on disk. Inputs that set-up reads must therefore be in
 * place before enter(), while the later changes need further frames to show.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/assets/asset_server.hpp"
#include "engine/ecs/name.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/physics_debug_plugin.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/exposure.hpp"
#include "engine/render/gizmos.hpp"
#include "engine/render/lights.hpp"
#include "engine/render/visibility.hpp"
#include "engine/render/volumetric_fog.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/computed_node.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/audio/debug_ui.hpp"
#include "src/bin/client/audio/footsteps.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/gameplay/physgun_state.hpp"
#include "src/bin/client/gameplay/player_model.hpp"
#include "src/bin/client/systems/loading_indicator.hpp"
#include "src/bin/client/ui/chat/chat.hpp"
#include "src/bin/client/ui/hud/hud.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"
#include "src/bin/client/ui/net_graph/net_graph.hpp"
#include "src/bin/client/ui/scoreboard/scoreboard.hpp"
#include "tests/client/game/game_driver.hpp"

namespace {

using client::AppState;
using test::GameDriver;

// Setting NextState only requests the change; the frame that follows carries it out. On return the
// set-up or cleanup for the new state has run, but just one frame has passed.
void enter(GameDriver& game, AppState state) {
  game.world().resource_mut<engine::NextState<AppState>>()->set(state);
  game.frame();
}

// The entity must carry a Text, since the result of get() is dereferenced unchecked. The string is
// returned by value, so it stays as it was when later frames rewrite the line.
std::string text_of(GameDriver& game, engine::Entity entity) {
  return game.world().get<engine::ui::Text>(entity)->value;
}

TEST(GameSetUp, TheCameraTakesItsViewFromTheSettings) {
  GameDriver game("");
  // Both values are written before the state changes, because the camera is spawned with them
  // during set-up.
  auto settings = game.world().resource_mut<client::GameSettings>();
  settings->fov = 90.0f;
  settings->render_distance = 1000.0f;
  enter(game, AppState::InGame);

  auto cameras = game.all<client::MainCamera>();
  // Stops the test here on failure, as cameras[0] is used below.
  ASSERT_EQ(cameras.size(), 1u);
  EXPECT_EQ(game.world().get<engine::Name>(cameras[0])->value, "Camera");
  // std::get throws if the camera holds another kind of projection, which fails the test instead
  // of reading wrong fields.
  const auto& projection = std::get<engine::render::PerspectiveProjection>(
      game.world().get<engine::render::Camera3d>(cameras[0])->projection);
  // The setting is in degrees and the projection in radians: 90 * pi / 180 = 1.5707963.
  EXPECT_FLOAT_EQ(projection.fov, 1.5707963f);
  EXPECT_EQ(projection.near, 0.1f);
  EXPECT_EQ(projection.far, 1000.0f);
  const auto& ambient = game.world().resource<engine::render::AmbientLight>();
  EXPECT_EQ(ambient.brightness, 0.0f);
  EXPECT_EQ(game.all<client::gameplay::physgun::Crosshair>().size(), 1u);
  // The physics outlines wait for the debug view.
  EXPECT_FALSE(game.world()
                   .resource_mut<engine::render::GizmoConfigStore>()
                   ->config<engine::physics::PhysicsGizmos>()
                   .enabled);
}

// The settings' exposure mode sets the camera's auto exposure at set-up and whenever it changes
// in the game; the camera marches fog volumes in 64 steps without ambient fog light.
TEST(GameSetUp, TheCameraExposesAndMarchesFogAsTheSettingsSay) {
  using client::ExposureMode;
  GameDriver game("");
  game.world().resource_mut<client::GameSettings>()->exposure_mode = ExposureMode::Bodycam;
  enter(game, AppState::InGame);
  auto cameras = game.all<client::MainCamera>();
  ASSERT_EQ(cameras.size(), 1u);
  // Looks the component up anew on each call. A mode change can add or remove it between frames,
  // so a pointer kept from before could be stale; null means the camera has no auto exposure.
  auto exposure = [&] { return game.world().get<engine::render::AutoExposure>(cameras[0]); };
  ASSERT_NE(exposure(), nullptr);
  EXPECT_EQ(*exposure(), (engine::render::AutoExposure{-14, 14, 0.01f, 0.99f, 8, 25, 0.1f}));
  const auto* fog = game.world().get<engine::render::VolumetricFog>(cameras[0]);
  ASSERT_NE(fog, nullptr);
  EXPECT_EQ(fog->step_count, 64u);
  EXPECT_EQ(fog->ambient_intensity, 0.0f);
  EXPECT_EQ(fog->jitter, 0.0f);
  EXPECT_EQ(fog->ambient_color, glm::vec4(1.0f));

  // An empty expected value means that the component must be gone from the camera, not merely hold
  // neutral numbers.
  struct Change {
    ExposureMode mode;
    std::optional<engine::render::AutoExposure> expected;
  };
  // The order covers each kind of transition. The camera starts with the Bodycam values, Off
  // removes the component, Normal has to add it again, and SN9C201 has to overwrite one that is
  // already there.
  for (const Change& change :
       {Change{ExposureMode::Off, std::nullopt},
        Change{ExposureMode::Normal,
               engine::render::AutoExposure{-4, 4, 0.15f, 0.85f, 0.8f, 0.5f, 2}},
        Change{ExposureMode::SN9C201,
               engine::render::AutoExposure{-8, 8, 0.05f, 0.95f, 0.6f, 0.6f, 0.8f}}}) {
    game.world().resource_mut<client::GameSettings>()->exposure_mode = change.mode;
    game.frame();
    game.frame();
    if (change.expected) {
      ASSERT_NE(exposure(), nullptr);
      EXPECT_EQ(*exposure(), *change.expected);
    } else {
      EXPECT_EQ(exposure(), nullptr);
    }
  }
}

// Overlay roots stack alike, so the order of their spawning is the order they draw in: the
// loading indicator lies beneath the net graph, the chat and the scoreboard, in the regular face.
// The audio debug view is raised over them all (it shares the chat's corner).
TEST(GameSetUp, TheLoadingIndicatorDrawsBeneathTheOtherOverlays) {
  GameDriver game("");
  enter(game, AppState::InGame);
  // Overlays that start hidden are made visible too, so that their places can be compared whatever
  // their usual state.
  for (auto [visibility] : game.world().query<engine::render::Visibility>())
    visibility.set_if_neq(engine::render::Visibility::Visible);  // every overlay drawn
  game.frame();
  // Read after the frame above, so that the stack reflects the overlays as they are now.
  const auto& stack = game.world().resource<engine::ui::UiStack>().entities;
  // Gives the index of the only Root in the stack, where a higher index draws later. No such
  // entity gives -1; an entity that is not in the stack gives stack.size(), one past the last
  // valid index.
  const auto place = [&]<class Root>() {
    const auto roots = game.all<Root>();
    EXPECT_EQ(roots.size(), 1u);
    return roots.empty() ? -1 : std::ranges::find(stack, roots[0]) - stack.begin();
  };
  // Listed from the bottom overlay to the top one, so the indices must come out ascending.
  const std::vector<std::ptrdiff_t> places = {
      place.operator()<client::systems::LoadingThrobber>(),
      place.operator()<client::ui::net_graph::NetGraphRoot>(),
      place.operator()<client::ui::chat::ChatRoot>(),
      place.operator()<client::ui::scoreboard::ScoreboardRoot>(),
      place.operator()<client::audio::AudioDebugRoot>()};
  EXPECT_TRUE(std::ranges::is_sorted(places)) << testing::PrintToString(places);
  // Sorting alone would accept missing roots at the end. With 40 entries in the stack, a missing
  // last root gets place 40, which still sorts last but fails 40 < 40.
  EXPECT_LT(places.back(), static_cast<std::ptrdiff_t>(stack.size()));
  const auto text = game.all<client::systems::LoadingText>().at(0);
  EXPECT_EQ(game.world().get<engine::ui::Text>(text)->font,
            game.world().resource<client::ui::hud::UiFonts>().regular);
}

TEST(GameSetUp, HudLinesShowTheConnectionUntilTheWelcome) {
  GameDriver game("");
  // Stands in for the text the connection code would set, as no join happens here.
  game.world().resource_mut<client::ClientState>()->status_text = "Joining game...";
  enter(game, AppState::InGame);
  ASSERT_TRUE(game.world().contains_resource<client::ui::hud::UiFonts>());
  auto version = game.all<client::ui::hud::VersionText>();
  auto status = game.all<client::ui::hud::StatusText>();
  ASSERT_EQ(version.size(), 1u);
  ASSERT_EQ(status.size(), 1u);
  // Gives the HUD another frame to copy the client state into its lines.
  game.frame();
  EXPECT_EQ(text_of(game, version[0]), "Client: unknown | Server: connecting...");
  EXPECT_EQ(text_of(game, status[0]), "Joining game...");
  // Until this is set the version line reads "connecting..."; the next frame must pick up the new
  // value without the HUD being spawned again.
  game.world().resource_mut<client::ClientState>()->server_version = "v 2";
  game.world().resource_mut<client::ClientState>()->status_text.clear();
  game.frame();
  EXPECT_EQ(text_of(game, version[0]), "Client: unknown | Server: v 2");
  EXPECT_EQ(text_of(game, status[0]), "");
}

TEST(GameSetUp, EnteringTwiceLeavesOneOfEverything) {
  GameDriver game("");
  // Capturing begins before the first entry, so the counts below cover the whole round trip.
  engine::log::Capture log;
  enter(game, AppState::InGame);
  // Leaving for the menu runs the cleanup, which must remove the resources as well as the
  // entities.
  enter(game, AppState::MainMenu);
  EXPECT_EQ(log.count("Cleaned up game UI"), 1u);
  EXPECT_TRUE(log.contains("Game cleanup complete"));
  EXPECT_FALSE(log.contains("Disconnecting from server..."));  // there was no connection
  EXPECT_FALSE(game.world().contains_resource<engine::render::AmbientLight>());
  EXPECT_FALSE(game.world().contains_resource<client::audio::FootstepSounds>());
  EXPECT_FALSE(game.world().contains_resource<client::audio::FootstepState>());
  enter(game, AppState::InGame);
  // The second entry builds the footstep resources afresh: four sounds in this list, not the eight
  // that adding to an old list would give, and a step count back at zero.
  EXPECT_EQ(game.world().resource<client::audio::FootstepSounds>().lists[5].size(), 4u);
  EXPECT_EQ(game.world().resource<client::audio::FootstepState>().step_count, 0u);
  EXPECT_EQ(game.all<client::MainCamera>().size(), 1u);
  EXPECT_EQ(game.all<client::gameplay::physgun::Crosshair>().size(), 1u);
  EXPECT_EQ(game.all<client::ui::hud::StatusText>().size(), 1u);
  EXPECT_EQ(game.all<client::ui::hud::VersionText>().size(), 1u);
}

TEST(GameSetUp, TheBuiltInModelsAreWrittenToTheCacheAndMeasured) {
  GameDriver game("");
  engine::log::Capture log;
  const auto cache = quarvel::app_dirs::asset_cache_root();
  // Planted before set-up runs, with contents that no real model has, so that an overwrite would
  // be noticed at the end.
  test::write_file(cache / "fritzbox.glb", "from a startup pack");
  enter(game, AppState::InGame);
  const auto* model = game.world().get_resource<client::gameplay::player_model::PlayerModelAsset>();
  ASSERT_NE(model, nullptr);
  // A height of 1 with the feet 0.5 below the origin means that the model is centred on its origin
  // vertically.
  EXPECT_FLOAT_EQ(model->height, 1.0f);
  EXPECT_FLOAT_EQ(model->feet_offset, 0.5f);
  EXPECT_TRUE(log.contains("Player model: height=1, feet_offset=0.5"));
  // Binary glTF files begin with these four bytes.
  EXPECT_TRUE(test::read_file(cache / "techniker.glb").value().starts_with("glTF"));
  // The scene loads from the written file.
  const auto& server = game.world().resource<engine::assets::AssetServer>();
  // Waits for loading to end either way, so a failed load ends the wait and is then reported by
  // the check below.
  game.settle([&] {
    return server.recursive_dependency_load_state(model->scene.scene) !=
           engine::assets::LoadState::Loading;
  });
  EXPECT_EQ(server.recursive_dependency_load_state(model->scene.scene),
            engine::assets::LoadState::Loaded);
  // A router model already in the cache is kept.
  EXPECT_EQ(test::read_file(cache / "fritzbox.glb"), "from a startup pack");
}

TEST(GameSetUp, WithoutAWritableCacheThePlayersHaveNoModel) {
  GameDriver game("");
  engine::log::Capture log;
  // A file where the cache folder belongs.
  std::filesystem::remove_all(quarvel::app_dirs::asset_cache_root());
  // A plain file at this path keeps a folder from being made there, even for a user whom
  // permission bits would not stop. The folder has to be removed first to free the path.
  test::write_file(quarvel::app_dirs::asset_cache_root(), "");
  enter(game, AppState::InGame);
  EXPECT_FALSE(game.world().contains_resource<client::gameplay::player_model::PlayerModelAsset>());
  EXPECT_TRUE(log.contains("Failed to write embedded player model: "));
  // The failed write costs only the model; the rest of set-up still runs and spawns the camera.
  EXPECT_EQ(game.all<client::MainCamera>().size(), 1u);
}

}  // namespace
