// SVG icons: fitting, recolouring, the two icon folders, the caches, and no reading outside.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/assets/asset_plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/render/render_assets_plugin.hpp"
#include "engine/ui/components.hpp"
#include "src/bin/client/rendering/svg_icons.hpp"
#include "src/bin/client/rendering/ui_icon.hpp"
#include "tests/support/harness/harness.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace {

using client::rendering::parse_svg;
using client::rendering::rasterise_icon;
using client::rendering::UiIcon;
using engine::ui::Color;

std::vector<std::uint8_t> bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// The rectangle covers the whole drawing, so each pixel inside the fitted area shows the fill, and
// transparent pixels can only come from the fitting.
std::string rect_svg(int width, int height, const std::string& fill) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(width) + "' height='" +
         std::to_string(height) + "'><rect width='" + std::to_string(width) + "' height='" +
         std::to_string(height) + "' fill='" + fill + "'/></svg>";
}

std::array<std::uint8_t, 4> pixel(const engine::render::Image& image, std::uint32_t x,
                                  std::uint32_t y) {
  const std::uint8_t* p = &image.pixels[(y * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(SvgIcons, ADrawingIsFittedAlongItsLongerSideAndCentred) {
  const auto svg = parse_svg(bytes(rect_svg(100, 50, "white")));
  ASSERT_TRUE(svg) << svg.error();
  const auto image = rasterise_icon(*svg, 64, Color::white());
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 64u);
  // The longer side sets the scale: 64 / 100 makes 100x50 into 64x32. The remaining 32 rows are
  // split evenly, so the drawing covers rows 16 to 47, over the full width.
  for (std::uint32_t y = 0; y < 64; ++y) {
    const bool inside = y >= 16 && y < 48;
    for (std::uint32_t x : {0u, 31u, 63u})
      EXPECT_EQ(pixel(*image, x, y)[3], inside ? 255 : 0) << x << "," << y;
  }
  // A size of 0 gives an empty result rather than an image without pixels.
  EXPECT_FALSE(rasterise_icon(*svg, 0, Color::white()));
}

TEST(SvgIcons, RecolourByLuminanceAndAlpha) {
  struct Case {
    std::string fill;
    Color tint;
    std::array<std::uint8_t, 4> expected;
  };
  // The fill's luminance scales the tint's colour, and the alphas multiply. White under
  // half-transparent red gives 255, 0, 0 and 0.5 * 255 = 127.5, cut to 127. Black has no
  // luminance, so the tint cannot show, yet it stays opaque. Grey #808080 under white remains 128.
  const Case cases[] = {
      {"white", Color::srgba(1.0f, 0.0f, 0.0f, 0.5f), {255, 0, 0, 127}},
      {"black", Color::white(), {0, 0, 0, 255}},
      {"#808080", Color::srgb(1.0f, 1.0f, 1.0f), {128, 128, 128, 255}},
      // Icons drawn in currentColor come out white, so they take the tint.
      {"currentColor", Color::srgb(0.0f, 1.0f, 0.0f), {0, 255, 0, 255}},
      {"none", Color::white(), {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The parse result is dereferenced unchecked, which needs valid markup from rect_svg; the
    // temporary lives until the end of this statement, long enough for the drawing.
    const auto image = rasterise_icon(*parse_svg(bytes(rect_svg(8, 8, c.fill))), 8, c.tint);
    ASSERT_TRUE(image);
    EXPECT_EQ(pixel(*image, 4, 4), c.expected) << c.fill;
  }
}

TEST(SvgIcons, ReferencesToOtherFilesLoadNothing) {
  test::TempDir dir;
  // The absolute link below names a file that exists and would paint red, so an empty picture
  // means that it was not read, not that it was missing.
  test::write_file(dir.path() / "red.svg", rect_svg(8, 8, "red"));
  const std::string outside = (dir.path() / "red.svg").string();
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' "
      "xmlns:xlink='http://www.w3.org/1999/xlink' width='8' height='8'>"
      "<image width='8' height='8' xlink:href='file://" +
      outside +
      "'/>"
      "<image width='8' height='8' href='red.svg'/>"
      "<use href='red.svg#r'/></svg>";
  const auto document = parse_svg(bytes(svg));
  // Such references are no parse error: the document is accepted and they simply draw nothing.
  ASSERT_TRUE(document);
  const auto image = rasterise_icon(*document, 8, Color::white());
  ASSERT_TRUE(image);
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 0; x < 8; ++x) EXPECT_EQ(pixel(*image, x, y)[3], 0) << x << "," << y;
  // An unclosed element, in contrast, makes the parse itself fail.
  EXPECT_FALSE(parse_svg(bytes("<svg")));
}

// Icon nodes in an app with two icon folders. The icon "both" is white in the program's folder and
// black in the cache, so its colour tells which file was used. The folders are declared before app
// and are therefore removed only after it is destroyed.
class IconNodes : public testing::Test {
 protected:
  IconNodes() {
    test::write_file(program.path() / "icons/both.svg", rect_svg(4, 4, "white"));
    test::write_file(cache.path() / "icons/both.svg", rect_svg(4, 4, "black"));
    test::write_file(cache.path() / "icons/cached.svg", rect_svg(4, 4, "white"));
    test::write_file(program.path() / "icons/broken.svg", "<svg");
    engine::assets::AssetPlugin assets;
    // The empty source name is the program's own folder. Both sources must be registered before
    // the plugin is handed to the app.
    assets.sources.add("", program.path());
    assets.sources.add("cache", cache.path());
    app.add_plugins(assets);
    app.add_plugins(engine::render::RenderAssetsPlugin{});
    app.add_plugins(client::rendering::SvgIconPlugin{});
  }
  // name is the bare icon name, without folder or ".svg". Spawning only states the wish; the image
  // comes with later frames.
  engine::Entity icon(std::string name, std::uint32_t size, Color color = Color::white()) {
    return app.world().spawn(UiIcon{.name = std::move(name), .color = color, .size = size});
  }
  // loaded is also set on icons that failed, so this returns for missing and broken ones too.
  // Entities that are no longer alive are skipped, since they have no UiIcon left to read.
  void settle(const std::vector<engine::Entity>& icons) {
    ASSERT_TRUE(app.update_until([&] {
      for (engine::Entity e : icons)
        if (app.world().is_alive(e) && !app.world().get<UiIcon>(e)->loaded) return false;
      return true;
    }));
    app.update();  // the images' commands
  }
  // An empty result means that the node was never given an image, which is how the tests recognise
  // a failed icon.
  std::optional<engine::render::ImageHandle> image_of(engine::Entity e) {
    const auto* image = app.world().get<engine::ui::UiImage>(e);
    if (!image) return std::nullopt;
    return image->image;
  }
  // Only for icons that were drawn, because the handle is dereferenced without a check.
  std::array<std::uint8_t, 4> first_pixel(engine::Entity e) {
    const auto* image =
        app.world().resource<engine::assets::Assets<engine::render::Image>>().get(*image_of(e));
    return pixel(*image, 1, 1);
  }

  test::TempDir program, cache;
  test::HeadlessApp app;
};

TEST_F(IconNodes, TheProgramsFolderComesFirstThenTheCache) {
  const engine::Entity both = icon("both", 4);
  const engine::Entity cached = icon("cached", 4);
  engine::log::Capture capture;
  const engine::Entity missing = icon("missing", 4);
  const engine::Entity broken = icon("broken", 4);
  settle({both, cached, missing, broken});
  EXPECT_EQ(first_pixel(both), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_TRUE(image_of(cached));
  EXPECT_FALSE(image_of(missing));
  EXPECT_FALSE(image_of(broken));
  EXPECT_TRUE(capture.contains("Icon 'missing' not found in any icons directory"));
  EXPECT_TRUE(capture.contains("Failed to parse SVG"));
  // One line each for "missing" and "broken". "cached" adds none, although it is absent from the
  // program's folder: a miss there alone is no failure.
  EXPECT_EQ(capture.count("Failed to load icon: "), 2u);
}

// Menus ask for their icons again each time they are built: an icon that cannot be had is
// logged once, not once per node, and no node naming it gets an image.
TEST_F(IconNodes, AnIconsFailureIsLoggedOnlyTheFirstTime) {
  engine::log::Capture capture;
  // The third failure is a good file asked for at size 0, which cannot be drawn.
  settle({icon("missing", 4), icon("broken", 4), icon("cached", 0)});
  const std::vector<engine::log::Line> first = capture.lines();
  EXPECT_EQ(capture.count("Failed to load icon: "), 3u);
  // The sizes 8 and 16 are new for these names, yet nothing more is logged: a file that is missing
  // or does not parse has failed for all sizes.
  const std::vector<engine::Entity> again = {icon("missing", 4), icon("missing", 8),
                                             icon("broken", 16), icon("cached", 0)};
  settle(again);
  // The total of log lines is compared, not just one message, so a repeated parse error or
  // not-found warning would be noticed as well.
  EXPECT_EQ(capture.lines().size(), first.size()) << capture.lines().back().message;
  for (engine::Entity e : again) EXPECT_FALSE(image_of(e)) << e.index;
  const engine::Entity drawn = icon("cached", 4);
  settle({drawn});
  EXPECT_TRUE(image_of(drawn)) << "a size that fails leaves the name's other sizes alone";
}

TEST_F(IconNodes, ImagesAreSharedByNameSizeAndEightBitColour) {
  // The two colours differ as floats, but one part in a million is far below a step of 1/255, so
  // they are the same after conversion to eight bits and must share an image.
  const Color a = Color::linear(0.5f, 0.5f, 0.5f), b = Color::linear(0.5f + 1e-6f, 0.5f, 0.5f);
  const std::vector<engine::Entity> icons = {icon("cached", 16, a), icon("cached", 16, b),
                                             icon("cached", 32, a)};
  // This node is despawned before any frame has run, so loading must cope with its absence. It is
  // left out of the list that settle waits for.
  const engine::Entity gone = icon("cached", 8);
  app.world().despawn(gone);
  settle(icons);
  EXPECT_EQ(*image_of(icons[0]), *image_of(icons[1]));
  // The same name and colour at another size needs its own pixels, so the handle must differ.
  EXPECT_NE(*image_of(icons[0]), *image_of(icons[2]));
}

}  // namespace
