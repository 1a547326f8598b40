/*
 * Pushes hand-picked points through the projection matrices and compares the results with values
 * worked out from round angles and sizes, then does the same from world space to viewport pixels.
 * Depth is reversed throughout: 1 at the near plane, 0 at the far one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/projection.hpp"

namespace {

using namespace engine::render;

// Perspective sets w to the distance ahead of the camera, so `view` must not lie in the camera's
// own plane.
glm::vec3 to_ndc(const glm::mat4& clip_from_view, glm::vec3 view) {
  glm::vec4 clip = clip_from_view * glm::vec4(view, 1.0f);
  return glm::vec3(clip) / clip.w;
}

TEST(Projection, PerspectiveUsesReversedDepthAndPutsUpAtTheTop) {
  glm::mat4 m = clip_from_view(PerspectiveProjection{1.5707963f, 0.1f, 500.0f}, 2.0f, 720.0f);
  EXPECT_NEAR(to_ndc(m, {0, 0, -0.1f}).z, 1.0f, 1e-5f);
  EXPECT_NEAR(to_ndc(m, {0, 0, -500.0f}).z, 0.0f, 1e-5f);
  // 90 degrees vertical: a point at 45 degrees up lands on the top edge (y = -1 in Vulkan).
  EXPECT_NEAR(to_ndc(m, {0, 1, -1}).y, -1.0f, 1e-5f);
  // Aspect 2: the right edge is at 2 units across for 1 unit away.
  EXPECT_NEAR(to_ndc(m, {2, 0, -1}).x, 1.0f, 1e-5f);
}

// At scale 1 the view is 900 high and 16 / 9 * 900 = 1600 wide, so (800, 450) is its top right
// corner.
TEST(Projection, OrthographicMapsPixelsAndDepth) {
  glm::mat4 m =
      clip_from_view(OrthographicProjection{1.0f, -1000.0f, 1000.0f}, 16.0f / 9.0f, 900.0f);
  EXPECT_NEAR(to_ndc(m, {800, 450, 0}).x, 1.0f, 1e-5f);
  EXPECT_NEAR(to_ndc(m, {800, 450, 0}).y, -1.0f, 1e-5f);
  EXPECT_NEAR(to_ndc(m, {0, 0, 1000.0f}).z, 1.0f, 1e-5f);
  EXPECT_NEAR(to_ndc(m, {0, 0, -1000.0f}).z, 0.0f, 1e-5f);
}

TEST(Projection, WorldToViewportPlacesPointsInLogicalPixels) {
  const PerspectiveProjection lens{1.5707963f, 0.1f, 100.0f};
  const glm::vec2 size{800, 400};
  // A camera at (0, 0, 5) looking down -Z.
  glm::mat4 camera = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 5));
  struct Case {
    const char* name;
    glm::vec3 point;
    std::optional<glm::vec2> at;
  };
  // From 5 units away the view reaches 5 up and, at aspect 2, 10 across. The last point is 205
  // away, past the far plane at 100.
  const std::vector<Case> cases = {
      {"straight ahead: the middle", {0, 0, 0}, glm::vec2(400, 200)},
      {"45 degrees up: the top edge", {0, 5, 0}, glm::vec2(400, 0)},
      {"right edge (aspect 2)", {10, 0, 0}, glm::vec2(800, 200)},
      {"behind the camera", {0, 0, 10}, std::nullopt},
      {"past the far plane", {0, 0, -200}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto at = world_to_viewport(lens, camera, size, c.point);
    ASSERT_EQ(at.has_value(), c.at.has_value()) << c.name;
    // Both are empty here, so there is nothing to compare.
    if (!at) continue;
    EXPECT_NEAR(at->x, c.at->x, 1e-3f) << c.name;
    EXPECT_NEAR(at->y, c.at->y, 1e-3f) << c.name;
  }
}

}  // namespace
