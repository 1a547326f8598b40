// The graphics settings against the scripted server's world: a game starts with them, a second
// game too, and switching shadows off takes them out of the very next picture.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ecs/name.hpp"
#include "engine/render/exposure.hpp"
#include "engine/render/lights.hpp"
#include "engine/render/volumetric_light.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/state.hpp"
#include "src/world/markers.hpp"
#include "tests/client/game/game_driver.hpp"

namespace {

using client::GameSettings;
using test::GameDriver;

// The sun shines down towards +x at 45 degrees. The block's top edge at x=-0.5, y=2 therefore
// throws its shadow as far as x=1.5, leaving a strip of dark ground beside the block, in front of
// the player at z=6.
constexpr std::string_view kShadowedWorld = R"(
0 welcome
0 piece name=Ground shape=plane color=0.8,0.8,0.8 roughness=1
0 piece name=Block shape=box half=1,1,1 pos=-1.5,1,0 color=0.8,0.8,0.8 roughness=1
0 light kind=directional name=Sun dir=1,-1,0 illuminance=3000 shadows=true
0 light kind=point name=Lamp pos=3,3,-2 intensity=1000 range=8 shadows=true
0 geometry
0 snapshot spawn=0,1.25,6
)";

// Runs until the world's two lights are there.
void run_until_lit(GameDriver& game) {
  // Gives up after 120 frames, so a world that never arrives fails the check below instead of
  // hanging.
  for (int i = 0; i < 120 && game.all<quarvel::world::WorldLight>().size() < 2; ++i) game.frame();
  ASSERT_EQ(game.all<quarvel::world::WorldLight>().size(), 2u);
  game.frames(2);
}

TEST(GraphicsSettings, EveryGameStartsWithTheStoredSettings) {
  GameDriver game(kShadowedWorld);
  auto settings = game.world().resource_mut<GameSettings>();
  settings->shadows_enabled = false;
  settings->exposure_mode = client::ExposureMode::SN9C201;
  // The settings are written once, before the loop. The second round shows that they outlast
  // leaving and reach newly spawned lights and a new camera.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first game" : "second game");
    game.join();
    run_until_lit(game);
    for (auto [sun] : game.world().query<const engine::render::DirectionalLight>())
      EXPECT_FALSE(sun.shadows_enabled);
    for (auto [lamp] : game.world().query<const engine::render::PointLight>())
      EXPECT_FALSE(lamp.shadows_enabled);
    EXPECT_TRUE(game.app.entities_with<engine::render::VolumetricLight>().empty());
    const auto* exposure =
        game.world().get<engine::render::AutoExposure>(game.client.single<client::MainCamera>());
    ASSERT_NE(exposure, nullptr);
    // The upper limit tells the modes apart: 8 belongs to SN9C201, against 4 for Normal and 14 for
    // Bodycam.
    EXPECT_EQ(exposure->range_max, 8.0f);
    game.leave();
  }
}

// The sum of the three channels of each pixel.
std::vector<int> brightness(const std::vector<std::uint8_t>& rgba) {
  std::vector<int> out;
  // Steps over four bytes a pixel and skips alpha, so each sum lies between 0 and 765.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
    out.push_back(rgba[i] + rgba[i + 1] + rgba[i + 2]);
  return out;
}

// Counts in one direction only and strictly: with by = 60, a pixel going from 300 to 361 counts,
// one going to 360 does not. Both pictures must have the same size.
std::size_t brighter(const std::vector<int>& before, const std::vector<int>& after, int by) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < before.size(); ++i) count += after[i] - before[i] > by;
  return count;
}

TEST(GraphicsSettings, ShadowsSwitchedOffAreGoneFromTheNextPicture) {
  GameDriver game(kShadowedWorld, /*draw=*/true);
  // Auto exposure would adapt to the changed light and shift the whole picture, hiding what the
  // shadow alone does.
  game.world().resource_mut<GameSettings>()->exposure_mode = client::ExposureMode::Off;
  game.join();
  run_until_lit(game);
  const auto shadowed = brightness(game.screenshot("shadows_on"));

  game.world().resource_mut<GameSettings>()->shadows_enabled = false;
  // A single frame, as the change has to show in the very next picture.
  game.frame();
  const auto unshadowed = brightness(game.screenshot("shadows_off"));
  // The block's shadow on the ground is lit now.
  EXPECT_GT(brighter(shadowed, unshadowed, 60), 200u);

  game.world().resource_mut<GameSettings>()->shadows_enabled = true;
  game.frame();
  const auto again = brightness(game.screenshot("shadows_on_again"));
  EXPECT_GT(brighter(again, unshadowed, 60), 200u) << "the shadow is back";
  // Adding both directions counts pixels that differ by more than 20 either way; a few are
  // tolerated.
  EXPECT_LT(brighter(shadowed, again, 20) + brighter(again, shadowed, 20), 20u);
}

}  // namespace
