/*
 * Checks how a 2D draw list is turned into quads and batches on the CPU, without a GPU device.
 * Rectangles, glyphs and clip commands go in as one ordered list; the quads come out in that
 * order, grouped into batches that share an image and a clip. The corner radius fitting is checked
 * on its own.
 */
#include <gtest/gtest.h>

#include "engine/render/vulkan/ui_batches.hpp"

namespace {

using namespace engine::render;

RoundedRect rect(float x0, float y0, float x1, float y1) {
  return RoundedRect{{{x0, y0}, {x1, y1}}, glm::vec4(1.0f)};
}

TEST(UiBatches, BatchesBreakOnImageAndClipChangesOnly) {
  Assets<Image> images;
  ImageHandle atlas = images.add(Image{});
  Draw2dList list;
  list.push(rect(0, 0, 10, 10));
  list.push(rect(10, 0, 20, 10));
  list.push(GlyphQuad{{{0, 0}, {5, 5}}, atlas, {{0, 0}, {1, 1}}});
  list.push(GlyphQuad{{{5, 0}, {9, 5}}, atlas, {{0, 0}, {1, 1}}});
  list.push(PushClip{{{0, 0}, {50, 50}}});
  list.push(rect(0, 0, 10, 10));
  list.push(PopClip{});
  list.push(PopClip{});  // unmatched: ignored
  list.push(rect(0, 0, 10, 10));
  // The callback says which images hold a single channel, which decides the kind written into a
  // glyph's quad.
  vk::QuadList out = vk::build_quads(
      list, {100, 100}, [&](engine::assets::AssetId<Image> h) { return h == atlas.id(); });
  ASSERT_EQ(out.quads.size(), 6u);
  // Two plain rectangles, two glyphs, one clipped rectangle and one after the clip is popped.
  // ASSERT stops here, as the lines below index up to batch 3.
  ASSERT_EQ(out.batches.size(), 4u);
  EXPECT_EQ(out.batches[0].count, 2u);
  EXPECT_EQ(out.batches[1].image, atlas.id());
  EXPECT_EQ(out.quads[2].kind[0], 2u);  // single-channel coverage glyph
  EXPECT_EQ(out.batches[2].clip.max, glm::vec2(50, 50));
  EXPECT_EQ(out.batches[3].clip.max, glm::vec2(100, 100));
}

TEST(UiBatches, EmptyAndClippedAwayQuadsAreDropped) {
  Draw2dList list;
  list.push(rect(10, 10, 10, 20));  // zero width
  list.push(PushClip{{{0, 0}, {20, 20}}});
  list.push(PushClip{{{30, 30}, {40, 40}}});  // intersects to nothing
  list.push(rect(0, 0, 50, 50));
  vk::QuadList out =
      vk::build_quads(list, {100, 100}, [](engine::assets::AssetId<Image>) { return false; });
  EXPECT_TRUE(out.quads.empty());
}

TEST(UiBatches, OversizedCornerRadiiShrinkTogether) {
  struct Case {
    CornerRadii in;
    glm::vec2 size;
    CornerRadii out;
  };
  const Case cases[] = {
      {{10, 10, 10, 10}, {100, 100}, {10, 10, 10, 10}},
      {{100, 100, 100, 100}, {100, 50}, {25, 25, 25, 25}},
      {{60, 0, 0, 20}, {100, 40}, {30, 0, 0, 10}},
      {{-5, 0, 0, 0}, {10, 10}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // One factor scales all four corners. With {60, 0, 0, 20} on a height of 40, the left side
    // needs 80, so everything halves to 30 and 10. Negative radii count as 0.
    CornerRadii r = vk::fit_radii(c.in, c.size);
    EXPECT_FLOAT_EQ(r.top_left, c.out.top_left);
    EXPECT_FLOAT_EQ(r.top_right, c.out.top_right);
    EXPECT_FLOAT_EQ(r.bottom_right, c.out.bottom_right);
    EXPECT_FLOAT_EQ(r.bottom_left, c.out.bottom_left);
  }
}

}  // namespace
