// The world's sky end to end: the scripted server names a KTX2 cube in the asset cache's hdri
// folder, and the next pictures show it behind the world.

#include <gtest/gtest.h>

#include <string>

#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/rendering/skybox.hpp"
#include "src/bin/client/state.hpp"
#include "tests/client/game/game_driver.hpp"
#include "tests/support/fixtures/ktx2_builder.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace {

using test::GameDriver;

TEST(GameSky, TheWorldsKtx2CubeShowsBehindTheWorld) {
  GameDriver game("0 welcome\n0 sky name=sky.ktx2\n0 geometry\n0 snapshot spawn=0,1.25,6\n",
                  /*draw=*/true);
  // sRGB faces +X, -X, +Y, -Y, +Z red-ish; -Z, the one ahead of the camera, blue.
  std::vector<std::uint8_t> texels;
  for (int face = 0; face < 6; ++face) {
    auto texel = face == 5 ? std::vector<std::uint8_t>{20, 40, 200, 255}
                           : std::vector<std::uint8_t>{200, 40, 20, 255};
    auto face_texels = test::repeat_texel(texel, 16);
    texels.insert(texels.end(), face_texels.begin(), face_texels.end());
  }
  auto bytes = test::build_ktx2({.width = 4, .height = 4, .faces = 6, .levels = {texels}});
  test::write_file(quarvel::app_dirs::asset_cache_root() / "hdri/sky.ktx2",
                   std::string(bytes.begin(), bytes.end()));
  game.world().resource_mut<client::GameSettings>()->exposure_mode = client::ExposureMode::Off;
  game.join();
  for (int i = 0; i < 300; ++i) {
    const auto* sky = game.world().get_resource<client::rendering::HdriState>();
    if (sky && sky->applied) break;
    game.frame();
  }
  game.frames(2);
  const auto image = game.screenshot("game_sky");
  // Ahead the blue face; at the picture's left edge, 45 degrees aside, the red one. (Colours
  // only: the pause menu, shown while the cursor is free, dims the picture.)
  auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    return &image[(y * GameDriver::kWidth + x) * 4];
  };
  const std::uint8_t* ahead = pixel(GameDriver::kWidth / 2, GameDriver::kHeight / 2);
  const std::uint8_t* aside = pixel(0, GameDriver::kHeight / 2);
  EXPECT_GT(ahead[2], 2 * ahead[0]);
  EXPECT_GT(aside[0], 2 * aside[2]);
}

}  // namespace
