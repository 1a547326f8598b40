#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/shapes.hpp"
#include "tests/engine/render/headless_fixture.hpp"
#include "tests/engine/render/test_shaders.hpp"

namespace {

using namespace engine::render;

std::vector<std::uint8_t> gradient_uniforms(glm::vec4 top, glm::vec4 bottom, bool rounded = false) {
  std::vector<std::uint8_t> bytes(48, 0);
  std::memcpy(bytes.data(), &top, 16);
  std::memcpy(bytes.data() + 16, &bottom, 16);
  bytes[32] = rounded ? 1 : 0;
  return bytes;
}

class CustomMaterialTest : public test::HeadlessRender {
 protected:
  test::Pixels render_with_shaders(const RenderFrame& frame, const std::string& name) {
    return render(frame, name, {&meshes, &materials, &images, &materials_2d, &shaders});
  }

  Assets<Material2d> materials_2d;
  FragmentShaders shaders;
  UiShaderId gradient = shaders.add(test::shader_code::words(test::shader_code::gradient_frag));
};

TEST_F(CustomMaterialTest, UiMaterialQuadShowsItsShaderTopToBottom) {
  Draw2dList list;
  list.push(MaterialQuad{{{0.0f, 0.0f}, {64.0f, 64.0f}},
                         gradient,
                         gradient_uniforms({1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f})});
  // An unregistered shader draws nothing rather than failing the frame.
  list.push(MaterialQuad{{{0.0f, 0.0f}, {64.0f, 64.0f}}, UiShaderId{77}, {}});
  RenderFrame frame;
  frame.draw2d = &list;
  test::Pixels pixels = render_with_shaders(frame, "material_quad");
  EXPECT_GT(pixels.at(32, 0).r, 250);
  EXPECT_LT(pixels.at(32, 0).b, 40);
  EXPECT_GT(pixels.at(32, 63).b, 250);
  EXPECT_LT(pixels.at(32, 63).r, 40);
}

TEST_F(CustomMaterialTest, UiMaterialShadersCanRoundTheQuadsCorners) {
  Draw2dList list;
  MaterialQuad bar{{{8.0f, 8.0f}, {56.0f, 56.0f}},
                   gradient,
                   gradient_uniforms(glm::vec4(1.0f), glm::vec4(1.0f), true)};
  bar.radii = {16.0f, 16.0f, 16.0f, 16.0f};
  list.push(bar);
  RenderFrame frame;
  frame.draw2d = &list;
  test::Pixels pixels = render_with_shaders(frame, "material_quad_rounded");
  EXPECT_EQ(pixels.at(32, 32), glm::ivec4(255, 255, 255, 255));
  EXPECT_EQ(pixels.at(32, 9), glm::ivec4(255, 255, 255, 255));  // straight edge
  EXPECT_EQ(pixels.at(9, 9), glm::ivec4(0, 0, 0, 255));         // outside the rounded corner
}

TEST_F(CustomMaterialTest, TwoDimensionalMeshesDrawInZOrderThroughTheirCamera) {
  RenderFrame frame;
  frame.cameras_2d.push_back({Camera2d{}, glm::mat4(1.0f), {}});
  MeshHandle square = meshes.add(rectangle({32.0f, 32.0f}));
  Material2dHandle green =
      materials_2d.add({gradient, gradient_uniforms(glm::vec4(0, 1, 0, 1), glm::vec4(0, 1, 0, 1))});
  Material2dHandle white =
      materials_2d.add({gradient, gradient_uniforms(glm::vec4(1), glm::vec4(1))});
  // White is listed last but lies behind (z -100), as a background quad does.
  frame.meshes_2d.push_back({square, green, glm::mat4(1.0f), {}});
  frame.meshes_2d.push_back({meshes.add(rectangle({48.0f, 48.0f})),
                             white,
                             glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -100)),
                             {}});
  test::Pixels pixels = render_with_shaders(frame, "mesh2d");
  EXPECT_EQ(pixels.at(32, 32), glm::ivec4(0, 255, 0, 255));      // the green square in front
  EXPECT_EQ(pixels.at(10, 10), glm::ivec4(255, 255, 255, 255));  // only the white one reaches here
  EXPECT_EQ(pixels.at(2, 2), glm::ivec4(0, 0, 0, 255));          // outside both
}

}  // namespace
