#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/draw2d.hpp"
#include "engine/render/frame.hpp"
#include "engine/render/image.hpp"
#include "engine/render/renderer.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/glyph_atlas_image.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/viewport.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "tests/support/harness/harness.hpp"

namespace engine::ui {
namespace {

constexpr std::uint32_t kWidth = 200, kHeight = 120;

// A headless UI app with a renderer of the same size that draws its draw list.
class UiRender : public ::testing::Test {
 protected:
  UiRender() { app.add_plugins(UiPlugin{}); }

  void open(std::uint32_t width, std::uint32_t height) {
    render::use_software_driver_if_unset();
    auto created = render::Renderer::create_headless(width, height);
    ASSERT_TRUE(created.has_value()) << created.error();
    renderer.emplace(std::move(*created));
    world.resource_mut<UiViewport>()->physical_size = {width, height};
  }

  // Renders the current draw list; the RGBA bytes, or empty after a reported failure.
  std::vector<std::uint8_t> draw() {
    render::RenderFrame frame;
    frame.draw2d = &world.resource<render::Draw2dList>();
    render::RenderAssets assets;
    assets.images = &world.resource<render::Assets<render::Image>>();
    if (auto rendered = renderer->render(frame, assets); !rendered) {
      ADD_FAILURE() << rendered.error();
      return {};
    }
    auto pixels = renderer->read_pixels();
    if (!pixels) {
      ADD_FAILURE() << pixels.error();
      return {};
    }
    return std::move(*pixels);
  }

  test::HeadlessApp app;
  World& world = app.world();
  std::optional<render::Renderer> renderer;
};

// A rounded panel with a red border, a green image and a white line of text, drawn by the
// renderer headless: each part shows up where the layout put it.
TEST_F(UiRender, PanelImageAndTextAppearWhereLayoutPutsThem) {
  ASSERT_NO_FATAL_FAILURE(open(kWidth, kHeight));
  render::Image green;
  green.width = 4;
  green.height = 2;
  for (int i = 0; i < 8; ++i) green.pixels.insert(green.pixels.end(), {0, 255, 0, 255});
  const render::ImageHandle picture = world.resource_mut<render::Assets<render::Image>>()->add(green);

  const Entity root = world.spawn(Node{.justify_content = JustifyContent::Center,
                                       .align_items = AlignItems::Center,
                                       .width = percent(100),
                                       .height = percent(100)});
  const Entity panel = world.spawn(
      Node{.flex_direction = FlexDirection::Column, .padding = UiRect::all(px(10)),
           .border = UiRect::all(px(4)), .width = px(160)},
      BackgroundColor{Color::linear(0, 0, 1)}, BorderColor::all(Color::linear(1, 0, 0)),
      BorderRadius::all(12));
  world.set_parent(panel, root);
  const Entity image = world.spawn(Node{.width = px(40), .height = px(20)}, UiImage{picture});
  world.set_parent(image, panel);
  const Entity label = world.spawn(Node{}, Text{"Hi", {}, 20}, TextColor{Color::white()});
  world.set_parent(label, panel);
  app.update();

  // Width 160; height 4 + 10 + 20 + 24 + 10 + 4; centred in the 200x120 window.
  ASSERT_EQ(world.get<ComputedNode>(panel)->rect(), (Rect{{20, 24}, {180, 96}}));
  ASSERT_EQ(world.get<ComputedNode>(image)->rect(), (Rect{{34, 38}, {74, 58}}));
  ASSERT_EQ(world.get<ComputedNode>(label)->rect(), (Rect{{34, 58}, {166, 82}}));

  const std::vector<std::uint8_t> pixels = draw();
  ASSERT_EQ(pixels.size(), std::size_t(kWidth) * kHeight * 4);
  auto at = [&](int x, int y) {
    const std::uint8_t* p = &pixels[(std::size_t(y) * kWidth + std::size_t(x)) * 4];
    return glm::ivec3(p[0], p[1], p[2]);
  };
  auto near = [](glm::ivec3 a, glm::ivec3 b) { return glm::all(glm::lessThan(glm::abs(a - b), glm::ivec3(8))); };

  EXPECT_TRUE(near(at(22, 60), {255, 0, 0})) << "left border";
  EXPECT_TRUE(near(at(100, 94), {255, 0, 0})) << "bottom border";
  EXPECT_TRUE(near(at(100, 45), {0, 0, 255})) << "panel background";
  EXPECT_TRUE(near(at(50, 48), {0, 255, 0})) << "image";
  EXPECT_FALSE(near(at(21, 25), {0, 0, 255}) || near(at(21, 25), {255, 0, 0}))
      << "the rounded corner leaves the window's own pixels";
  EXPECT_FALSE(near(at(5, 5), {0, 0, 255})) << "outside the panel";

  int text_pixels = 0, stray = 0;
  for (int y = 38; y < 90; ++y) {
    for (int x = 30; x < 170; ++x) {
      const glm::ivec3 p = at(x, y);
      const bool whitish = p.r > 160 && p.g > 160;
      const bool inside = x >= 34 && x < 166 && y >= 58 && y < 82;
      if (whitish) (inside ? text_pixels : stray)++;
    }
  }
  EXPECT_GT(text_pixels, 20) << "the glyphs of \"Hi\" in the text box";
  EXPECT_EQ(stray, 0) << "no glyph pixels outside the text box";
}

// Each glyph quad samples only its own glyph: texels with no coverage (the atlas padding, the
// bitmap's empty corners) stay background, at every size. (A mip-mapped atlas broke this: its
// smaller levels mix neighbouring glyphs into faint boxes around each letter.)
TEST_F(UiRender, GlyphsShowNothingOfTheirAtlasNeighbours) {
  constexpr std::uint32_t kTextWidth = 400, kTextHeight = 120;
  ASSERT_NO_FATAL_FAILURE(open(kTextWidth, kTextHeight));
  const Entity root = world.spawn(Node{.flex_direction = FlexDirection::Column,
                                       .width = percent(100),
                                       .height = percent(100)});
  for (float size : {12.0f, 16.0f, 24.0f, 40.0f}) {
    world.set_parent(world.spawn(Node{}, Text{"Player discretion gjpqy", {}, size},
                                 TextColor{Color::white()}),
                     root);
  }
  app.update();

  const std::vector<std::uint8_t> pixels = draw();
  ASSERT_EQ(pixels.size(), std::size_t(kTextWidth) * kTextHeight * 4);

  // The most coverage any glyph quad gives each pixel (from the atlas texel it maps to and the
  // texels around it, for filtering at fractional positions).
  const GlyphAtlas& atlas = world.resource<UiGlyphAtlas>().atlas;
  std::vector<int> coverage(std::size_t(kTextWidth) * kTextHeight, 0);
  int quads = 0;
  for (const auto& command : world.resource<render::Draw2dList>().commands) {
    const auto* glyph = std::get_if<render::GlyphQuad>(&command);
    if (!glyph) continue;
    ++quads;
    const glm::vec2 texel_origin =
        glyph->uv.min * glm::vec2(atlas.width(), atlas.height()) - glyph->rect.min;
    for (int y = int(glyph->rect.min.y); y < int(std::ceil(glyph->rect.max.y)); ++y) {
      for (int x = int(glyph->rect.min.x); x < int(std::ceil(glyph->rect.max.x)); ++x) {
        if (x < 0 || y < 0 || x >= int(kTextWidth) || y >= int(kTextHeight)) continue;
        int most = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int tx = int(std::floor(texel_origin.x + x + 0.5f)) + dx;
            const int ty = int(std::floor(texel_origin.y + y + 0.5f)) + dy;
            if (tx < 0 || ty < 0 || tx >= int(atlas.width()) || ty >= int(atlas.height())) continue;
            most = std::max(most, int(atlas.pixels()[std::size_t(ty) * atlas.width() + tx]));
          }
        }
        int& cell = coverage[std::size_t(y) * kTextWidth + x];
        cell = std::max(cell, most);
      }
    }
  }
  ASSERT_GT(quads, 40);
  int stray = 0;
  for (std::size_t i = 0; i < coverage.size(); ++i) {
    if (coverage[i] == 0 && pixels[i * 4] > 24) ++stray;
  }
  EXPECT_EQ(stray, 0) << "pixels lit where no glyph has coverage";
}

}  // namespace
}  // namespace engine::ui
