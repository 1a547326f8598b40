/*
 * Checks the checkerboard image and the system that puts it into materials whose texture failed to
 * load. The first test reads pixels directly from the generated image. The second runs a headless
 * app in which a load really fails, with setup_fallback_texture in Startup ahead of
 * replace_failed_textures in Update, and then compares the materials with how they were made.
 */
#include "src/bin/client/rendering/fallback_texture.hpp"

#include <gtest/gtest.h>

#include "engine/assets/asset_plugin.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_assets_plugin.hpp"
#include "tests/support/harness/harness.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace client::rendering {
namespace {

using engine::render::Image;
using engine::render::StandardMaterial;

TEST(FallbackTexture, IsAMagentaAndBlackCheckerboardOfEightPixelCells) {
  Image image = checkerboard_image();
  ASSERT_EQ(image.width, 64u);
  ASSERT_EQ(image.height, 64u);
  EXPECT_EQ(image.format, engine::render::ImageFormat::Rgba8Srgb);
  // 64 × 64 pixels of 4 bytes. This is an assertion because the lambda below indexes the bytes
  // without a bounds check.
  ASSERT_EQ(image.pixels.size(), 16384u);
  // Rows follow one another from y = 0, so pixel (8, 7) starts at byte (7 * 64 + 8) * 4 = 1824.
  // The bytes are widened to int so that a failure prints them as numbers.
  auto pixel = [&](int x, int y) {
    const std::uint8_t* p = &image.pixels[(y * 64 + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  const std::array<int, 4> magenta{255, 0, 255, 255}, black{0, 0, 0, 255};
  // A cell is magenta when x / 8 + y / 8 is even: (8, 7) gives 1 and is black, (63, 63) gives 14
  // and is magenta.
  EXPECT_EQ(pixel(0, 0), magenta);
  EXPECT_EQ(pixel(7, 7), magenta);
  EXPECT_EQ(pixel(8, 7), black);
  EXPECT_EQ(pixel(8, 8), magenta);
  EXPECT_EQ(pixel(63, 0), black);
  EXPECT_EQ(pixel(63, 63), magenta);
}

// A tinted material whose texture fails ends white with the checkerboard; one whose texture
// loads, one without a texture and one whose texture the server never loaded stay as they were.
TEST(FallbackTexture, FailedBaseColourTexturesAreReplacedUntinted) {
  // Nothing is ever written to this directory, so loading missing.png from it has to fail.
  test::TempDir cache;
  test::HeadlessApp app = test::headless_app();
  engine::assets::AssetPlugin assets;
  assets.sources.add("cache", cache.path());
  app.add_plugins(assets, engine::render::RenderAssetsPlugin{});
  app.add_systems(engine::Startup, engine::system<setup_fallback_texture>());
  app.add_systems(engine::Update, engine::system<replace_failed_textures>());
  auto& world = app.world();
  const auto& server = world.resource<engine::assets::AssetServer>();
  auto materials = world.resource_mut<engine::render::Assets<StandardMaterial>>();
  const glm::vec4 tint{0.2f, 0.4f, 0.6f, 1.0f};
  auto material = [&](std::optional<engine::render::ImageHandle> texture) {
    StandardMaterial m;
    m.base_color = tint;
    m.base_color_texture = std::move(texture);
    return materials->add(m);
  };
  const engine::render::ImageHandle missing = server.load<Image>("cache://missing.png");
  auto failing = material(missing);
  auto untextured = material(std::nullopt);
  // The same pixels as the fallback but a separate asset with its own handle, which is what the
  // comparison at the end tells apart.
  auto own =
      material(world.resource_mut<engine::render::Assets<Image>>()->add(checkerboard_image()));
  ASSERT_TRUE(app.update_until(
      [&] { return server.load_state(missing) == engine::assets::LoadState::Failed; }));
  // The replacing system may already have run in the frame in which the load turned to Failed, so
  // it gets one more.
  app.update();
  const auto& all = app.world().resource<engine::render::Assets<StandardMaterial>>();
  const auto& fallback = app.world().resource<FallbackTexture>().handle;
  EXPECT_EQ(all.get(failing)->base_color_texture, fallback);
  // The base colour multiplies the texture, so only white shows the checkerboard in its own
  // colours.
  EXPECT_EQ(all.get(failing)->base_color, glm::vec4(1.0f));
  EXPECT_FALSE(all.get(untextured)->base_color_texture);
  EXPECT_EQ(all.get(untextured)->base_color, tint);
  EXPECT_NE(all.get(own)->base_color_texture, fallback);
  EXPECT_EQ(all.get(own)->base_color, tint);
}

}  // namespace
}  // namespace client::rendering
