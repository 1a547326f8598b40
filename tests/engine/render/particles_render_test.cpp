#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/shapes.hpp"
#include "tests/engine/render/headless_fixture.hpp"

namespace {

using namespace engine::render;

class ParticlesRenderTest : public test::HeadlessRender {};

// A red particle 2 m wide at the origin, textured with half-transparent white, seen from 4 m over
// black: half its red shows where it is in front, nothing where an opaque green square (at
// z = 1, covering x < 0) is nearer, and a particle on a layer the camera does not see is not
// drawn.
TEST_F(ParticlesRenderTest, TexturedQuadsBlendOverTheSceneAndHideBehindNearerGeometry) {
  Image half_white;
  half_white.width = half_white.height = 2;
  half_white.format = ImageFormat::Rgba8Unorm;
  half_white.pixels.assign(16, 255);
  for (std::size_t i = 3; i < 16; i += 4) half_white.pixels[i] = 128;
  ImageHandle texture = images.add(half_white);

  RenderFrame frame;
  frame.cameras.push_back(camera_at({0.0f, 0.0f, 4.0f}));
  frame.cameras.back().camera.tonemapping = Tonemapping::None;
  StandardMaterial green;
  green.base_color = {0.0f, 1.0f, 0.0f, 1.0f};
  green.unlit = true;
  frame.meshes.push_back({meshes.add(rectangle({2.0f, 4.0f})),
                          materials.add(green),
                          glm::translate(glm::mat4(1.0f), glm::vec3(-1.0f, 0.0f, 1.0f)),
                          {}});
  frame.particles.push_back(
      {texture.id(), {}, {{glm::vec3(0.0f), 2.0f, {1.0f, 0.0f, 0.0f, 1.0f}}}});
  frame.particles.push_back(
      {std::nullopt, RenderLayers::layer(1), {{glm::vec3(0.0f), 2.0f, {0.0f, 0.0f, 1.0f, 1.0f}}}});
  test::Pixels pixels = render(frame, "particles");
  glm::vec3 front = pixels.linear(40, 32);
  EXPECT_NEAR(front.r, 128.0f / 255.0f, 0.01f);
  EXPECT_EQ(pixels.at(40, 32).g, 0);
  EXPECT_EQ(pixels.at(40, 32).b, 0);
  EXPECT_EQ(pixels.at(24, 32), glm::ivec4(0, 255, 0, 255));
  EXPECT_EQ(pixels.at(40, 4), glm::ivec4(0, 0, 0, 255));
}

}  // namespace
