// The previews drawn on the software GPU: each shows its model in the middle of the clear colour,
// and the router's shows the router.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <stb/stb_image_write.h>

#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/node.hpp"
#include "tests/client/rendering/model_preview_fixture.hpp"

namespace client::rendering::model_preview {
namespace {

namespace protocol = quarvel::protocol;

struct Pixels {
  std::vector<std::uint8_t> rgba;
  glm::ivec3 at(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* p = &rgba[(y * kPreviewSize + x) * 4];
    return {p[0], p[1], p[2]};
  }
};

class ModelPreviewRenderTest : public ModelPreviewFixture {
 protected:
  ModelPreviewRenderTest() : ModelPreviewFixture(true) {}

  // The preview shown over the whole window, read back; written as `name`.png into
  // $QUARVEL_RENDER_SNAPSHOTS when that is set.
  Pixels shown(const engine::render::ImageHandle& image, const std::string& name) {
    const engine::Entity node =
        driver.world().spawn(engine::ui::Node{.position_type = engine::ui::PositionType::Absolute,
                                              .width = engine::ui::px(kPreviewSize),
                                              .height = engine::ui::px(kPreviewSize),
                                              .left = engine::ui::px(0),
                                              .top = engine::ui::px(0)},
                             engine::ui::UiImage{image}, engine::ui::GlobalZIndex{10'000});
    driver.frames(2);
    auto read = driver.world().resource<engine::render::RenderContext>().renderer->read_pixels();
    driver.world().despawn(node);
    EXPECT_TRUE(read.has_value());
    Pixels pixels{read ? std::move(*read)
                       : std::vector<std::uint8_t>(kPreviewSize * kPreviewSize * 4)};
    if (const char* dir = std::getenv("QUARVEL_RENDER_SNAPSHOTS")) {
      std::filesystem::create_directories(dir);
      stbi_write_png((std::filesystem::path(dir) / (name + ".png")).c_str(), kPreviewSize,
                     kPreviewSize, 4, pixels.rgba.data(), kPreviewSize * 4);
    }
    return pixels;
  }
};

TEST_F(ModelPreviewRenderTest, EveryPreviewShowsItsModelInTheMiddleOfTheClearColour) {
  add_model_asset(7, "desk_lamp.glb", true,
                  protocol::Aabb{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}});
  driver.go_to(AppState::InGame);
  ASSERT_TRUE(frames_until([&] { return all_drawn(); }));

  const auto& catalogue = ui::spawnmenu::current_spawn_catalogue(driver.world());
  std::optional<glm::ivec3> clear;
  for (const auto& item : catalogue.items) {
    SCOPED_TRACE(item.name);
    const auto* image = previews().preview_of(item.look);
    ASSERT_NE(image, nullptr);
    const Pixels pixels = shown(*image, "preview_" + item.name);
    const glm::ivec3 corner = pixels.at(0, 0);
    if (!clear) clear = corner;
    for (auto [x, y] : {std::pair{0u, 0u}, {127u, 0u}, {0u, 127u}, {127u, 127u}})
      EXPECT_EQ(pixels.at(x, y), *clear) << x << ", " << y;
    // The model covers much of the picture's middle (the router less, its antennas are thin).
    int model_pixels = 0;
    for (std::uint32_t y = 48; y < 80; ++y)
      for (std::uint32_t x = 48; x < 80; ++x) model_pixels += pixels.at(x, y) != *clear;
    EXPECT_GT(model_pixels, 32 * 32 / 5);
    if (std::holds_alternative<protocol::WorldObjectType::Fritzbox>(item.object_type.value)) {
      // The router's red lid (linear 0.6, 0.02, 0.02 lit from above) below the middle.
      const glm::ivec3 lid = pixels.at(64, 80);
      EXPECT_NEAR(lid.r, 235, 8);
      EXPECT_NEAR(lid.g, 50, 8);
      EXPECT_NEAR(lid.b, 50, 8);
    }
  }
  // The clear colour: sRGB (0.1, 0.1, 0.12) after the camera's exposure, a dark blue grey.
  ASSERT_TRUE(clear);
  EXPECT_LT(clear->r, 60);
  EXPECT_GT(clear->b, clear->r);
}

}  // namespace
}  // namespace client::rendering::model_preview
