#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/shapes.hpp"
#include "tests/engine/render/headless_fixture.hpp"

namespace {

using namespace engine::render;

class HeadlessRenderTest : public test::HeadlessRender {};

TEST_F(HeadlessRenderTest, WithoutCamerasTheImageIsBlack) {
  test::Pixels pixels = render(RenderFrame{}, "no_camera");
  for (std::uint32_t y = 0; y < kSize; y += 7) {
    for (std::uint32_t x = 0; x < kSize; x += 7) EXPECT_EQ(pixels.at(x, y), glm::ivec4(0, 0, 0, 255));
  }
}

TEST_F(HeadlessRenderTest, LitCubeIsBrightOnTheLightsSideAndDarkOnTheOther) {
  RenderFrame frame;
  frame.cameras.push_back(camera_at({0.0f, 0.0f, 4.0f}));
  // Turned 45 degrees so the camera sees the +X face on the right and the +Z face on the left.
  glm::mat4 turned = glm::rotate(glm::mat4(1.0f), glm::radians(45.0f), glm::vec3(0, 1, 0));
  frame.meshes.push_back({meshes.add(cuboid(glm::vec3(1.5f))), materials.add(StandardMaterial{}), turned, {}});
  frame.ambient.brightness = 0.0f;
  frame.directional_lights.push_back({DirectionalLight{}, glm::vec3(-1.0f, 0.0f, 0.0f)});
  test::Pixels pixels = render(frame, "lit_cube");
  EXPECT_GT(pixels.brightness(40, 32), 100.0f);  // right face, turned towards the light
  EXPECT_LT(pixels.brightness(24, 32), 5.0f);    // left face, turned away
  EXPECT_EQ(pixels.at(2, 2), glm::ivec4(0, 0, 0, 255));  // background
}

}  // namespace
