/*
 * Renders small headless frames with a custom fragment shader and checks single pixels. The shader
 * is registered once per fixture and used both by UI quads in a Draw2dList and by 2D mesh
 * materials; its parameters travel as raw bytes from gradient_uniforms. Each test fills a
 * RenderFrame, which refers to the assets by handle, and passes it to render_with_shaders together
 * with the stores that resolve them.
 */
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/shapes.hpp"
#include "tests/engine/render/headless_fixture.hpp"
#include "tests/engine/render/test_shaders.hpp"

namespace {

using namespace engine::render;

// Packs the parameters by hand, so offsets must match what the shader reads: top colour at byte 0,
// bottom colour at 16, the rounding flag at 32. The other bytes stay zero.
std::vector<std::uint8_t> gradient_uniforms(glm::vec4 top, glm::vec4 bottom, bool rounded = false) {
  std::vector<std::uint8_t> bytes(48, 0);
  std::memcpy(bytes.data(), &top, 16);
  std::memcpy(bytes.data() + 16, &bottom, 16);
  bytes[32] = rounded ? 1 : 0;
  return bytes;
}

class CustomMaterialTest : public test::HeadlessRender {
 protected:
  // Adds this fixture's material and shader stores to the inherited ones.
  test::Pixels render_with_shaders(const RenderFrame& frame, const std::string& name) {
    return render(frame, name, {&meshes, &materials, &images, &materials_2d, &shaders});
  }

  Assets<Material2d> materials_2d;
  // Must stay declared before gradient, whose initializer adds to it.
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
  // The frame keeps a pointer, so the list must outlive the render.
  frame.draw2d = &list;
  test::Pixels pixels = render_with_shaders(frame, "material_quad");
  // Pixel centres lie half a pixel inside the quad, so a linear blend still holds 0.5 / 64, about
  // 0.008, of the other colour. sRGB encoding lifts that to about 22, so the limit is 40 and not
  // zero.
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
  // The corner circle is centred at (24, 24). Pixel (9, 9) has its centre at 9.5, so it lies 14.5
  // * sqrt(2), about 20.5, from there and beyond the radius of 16.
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
  // With an identity transform the camera centres the world origin in the 64 pixel picture, one
  // unit per pixel. The 32 wide square then covers pixels 16 to 48 and the 48 wide one 8 to 56.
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

// A 2D camera aimed at an image draws into it, and the UI then shows that image.
TEST_F(CustomMaterialTest, TwoDimensionalCameraDrawsIntoItsImage) {
  ImageHandle target = images.add(Image::render_target_of(32, 32));
  RenderFrame frame;
  Camera2d into_image;
  // Without a target of its own, the camera would draw to the window like those in the other
  // tests.
  into_image.target = RenderTarget::to_image(target);
  into_image.clear_color = ClearColor::of({0.0f, 0.0f, 1.0f, 1.0f});
  frame.cameras_2d.push_back({into_image, glm::mat4(1.0f), {}});
  Material2dHandle green =
      materials_2d.add({gradient, gradient_uniforms(glm::vec4(0, 1, 0, 1), glm::vec4(0, 1, 0, 1))});
  frame.meshes_2d.push_back({meshes.add(rectangle({16.0f, 16.0f})), green, glm::mat4(1.0f), {}});
  Draw2dList list;
  // The 32 pixel image is shown at twice its size, so its square, 8 to 24 in the image, covers 16
  // to 48 on screen. Pixel 12 maps to 6 in the image, outside the square.
  list.push(ImageQuad{{{0.0f, 0.0f}, {64.0f, 64.0f}}, target});
  frame.draw2d = &list;
  test::Pixels pixels = render_with_shaders(frame, "mesh2d_into_image");
  EXPECT_EQ(pixels.at(32, 32), glm::ivec4(0, 255, 0, 255));  // the square, half the image wide
  EXPECT_EQ(pixels.at(12, 32), glm::ivec4(0, 0, 255, 255));  // the image's clear colour
}

// Linear colours come out sRGB-encoded whether the window's image encodes them itself or stores
// them as written: 3D, 2D meshes and the UI alike.
TEST_F(CustomMaterialTest, ColoursAreEncodedWhateverTheWindowsFormat) {
  StandardMaterial grey;
  grey.base_color = glm::vec4(0.5f, 0.5f, 0.5f, 1.0f);
  // Unlit, and without tonemapping below, so the 3D path hands on exactly 0.5 and just the
  // encoding can change it.
  grey.unlit = true;
  RenderFrame frame;
  frame.cameras.push_back(camera_at({0.0f, 0.0f, 2.0f}));
  frame.cameras[0].camera.tonemapping = Tonemapping::None;
  frame.meshes.push_back({meshes.add(rectangle({0.5f, 4.0f})),
                          materials.add(grey),
                          glm::translate(glm::mat4(1.0f), glm::vec3(-0.5f, 0.0f, 0.0f)),
                          {}});
  frame.cameras_2d.push_back({Camera2d{}, glm::mat4(1.0f), {}});
  glm::vec4 half(0.5f, 0.5f, 0.5f, 1.0f);
  // Covers columns 28 to 36, while the UI rectangle below covers 48 to 56, so each kind of drawing
  // has a column to itself.
  frame.meshes_2d.push_back({meshes.add(rectangle({8.0f, 64.0f})),
                             materials_2d.add({gradient, gradient_uniforms(half, half)}),
                             glm::mat4(1.0f),
                             {}});
  Draw2dList list;
  list.push(RoundedRect{{{48.0f, 0.0f}, {56.0f, 64.0f}}, half});
  frame.draw2d = &list;
  for (bool srgb_format : {true, false}) {
    SCOPED_TRACE(srgb_format);
    RendererOptions options;
    options.headless_srgb_format = srgb_format;
    // The format is chosen when a renderer is created, so each pass replaces the fixture's
    // renderer. The same frame and asset stores are then drawn again by the new one.
    auto created = Renderer::create_headless(kSize, kSize, options);
    ASSERT_TRUE(created.has_value()) << created.error();
    renderer.emplace(std::move(*created));
    test::Pixels pixels =
        render_with_shaders(frame, srgb_format ? "encoded_srgb" : "encoded_unorm");
    // Linear 0.5 encodes to 187.5: either neighbour, never the linear 128.
    for (std::uint32_t x : {12u, 32u, 52u}) {  // 3D, 2D mesh, UI
      EXPECT_NEAR(pixels.at(x, 32).g, 187.5f, 1.0f) << x;
      EXPECT_EQ(pixels.at(x, 32).r, pixels.at(x, 32).g) << x;
    }
    // Column 40 lies in the gap between the 2D mesh and the UI rectangle, so the background must
    // stay black.
    EXPECT_EQ(pixels.at(40, 32), glm::ivec4(0, 0, 0, 255));
  }
}

}  // namespace
