#include <cmath>

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/shadow_projections.hpp"

namespace {

using namespace engine::render;

const glm::vec3 kSun = glm::normalize(glm::vec3(-0.5f, -1.0f, -0.3f));

glm::mat4 camera_at(glm::vec3 eye, glm::vec3 target) {
  return glm::inverse(glm::lookAt(eye, target, glm::vec3(0.0f, 1.0f, 0.0f)));
}

// Each cascade's map holds the whole of its slice of the camera's view, and reaches back towards
// the sun far enough for a caster standing between the sun and the slice.
TEST(ShadowCascades, EachMapHoldsItsSliceOfTheViewAndTheCastersBeforeIt) {
  PerspectiveProjection projection{glm::radians(60.0f), 0.1f, 500.0f};
  glm::mat4 world_from_view = camera_at({3.0f, 12.0f, 35.0f}, {0.0f, 0.0f, 0.0f});
  CascadeShadowConfig config;
  // A caster 100 m up the sun's rays from the origin, which the view sees.
  Sphere caster{-kSun * 100.0f, 5.0f};
  std::vector<ShadowCascade> cascades = directional_cascades(
      config, world_from_view, projection, 16.0f / 9.0f, 720.0f, kSun, 2048, std::span(&caster, 1));
  ASSERT_EQ(cascades.size(), 4u);
  EXPECT_FLOAT_EQ(cascades.back().far_bound, config.maximum_distance);
  float near = config.minimum_distance;
  for (const ShadowCascade& cascade : cascades) {
    EXPECT_GT(cascade.far_bound, near);
    float half_y = std::tan(projection.fov * 0.5f);
    for (float depth : {near, cascade.far_bound}) {
      for (float sx : {-1.0f, 1.0f}) {
        for (float sy : {-1.0f, 1.0f}) {
          glm::vec4 corner = world_from_view * glm::vec4(sx * half_y * 16.0f / 9.0f * depth,
                                                         sy * half_y * depth, -depth, 1.0f);
          glm::vec4 clip = cascade.clip_from_world * corner;
          EXPECT_LE(std::abs(clip.x), 1.0f);
          EXPECT_LE(std::abs(clip.y), 1.0f);
          EXPECT_GE(clip.z, 0.0f);
          EXPECT_LE(clip.z, 1.0f);
        }
      }
    }
    near = cascade.far_bound;
  }
  // Its side nearest the sun still lies inside the map's depth range, above the origin's depth.
  for (const ShadowCascade& cascade : cascades) {
    glm::vec4 origin = cascade.clip_from_world * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    if (std::abs(origin.x) > 1.0f || std::abs(origin.y) > 1.0f) continue;
    glm::vec4 top = cascade.clip_from_world * glm::vec4(caster.centre - kSun * 5.0f, 1.0f);
    EXPECT_LE(top.z, 1.0f);
    EXPECT_GT(top.z, origin.z);
  }
}

// As the camera slides, a cascade moves in whole texels, so shadow edges do not crawl.
TEST(ShadowCascades, CascadesMoveInWholeTexels) {
  PerspectiveProjection projection{glm::radians(60.0f), 0.1f, 500.0f};
  CascadeShadowConfig config;
  const std::uint32_t size = 1024;
  auto texel_of = [&](glm::vec3 eye, std::size_t cascade) {
    std::vector<ShadowCascade> cascades =
        directional_cascades(config, camera_at(eye, eye + glm::vec3(0.0f, -0.3f, -1.0f)),
                             projection, 1.5f, 720.0f, kSun, size, {});
    glm::vec4 clip = cascades[cascade].clip_from_world * glm::vec4(1.0f, 0.0f, 2.0f, 1.0f);
    return (glm::vec2(clip) * 0.5f + 0.5f) * static_cast<float>(size);
  };
  for (std::size_t cascade = 0; cascade < 4; ++cascade) {
    glm::vec2 before = texel_of({0.0f, 5.0f, 10.0f}, cascade);
    for (float step : {0.013f, 0.37f, 2.9f}) {
      glm::vec2 moved = texel_of({step, 5.0f, 10.0f + step * 0.5f}, cascade) - before;
      EXPECT_NEAR(moved.x, std::round(moved.x), 0.02f) << cascade << " " << step;
      EXPECT_NEAR(moved.y, std::round(moved.y), 0.02f) << cascade << " " << step;
    }
  }
}

}  // namespace
