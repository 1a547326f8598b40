#include "engine/render/environment_light.hpp"

#include <cstring>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/packing.hpp>

#include "engine/render/shapes.hpp"
#include "tests/engine/render/headless_fixture.hpp"

namespace {

using namespace engine::render;

// An 8x8 cube of half floats whose faces (+X, -X, +Y, -Y, +Z, -Z) have the given radiance.
Image cube_of(const std::array<float, 6>& faces) {
  Image cube;
  cube.width = cube.height = 8;
  cube.dimension = ImageDimension::Cube;
  cube.format = ImageFormat::Rgba16Float;
  for (float value : faces) {
    for (int i = 0; i < 64; ++i) {
      for (float channel : {value, value, value, 1.0f}) {
        std::uint16_t half = glm::packHalf1x16(channel);
        cube.pixels.push_back(static_cast<std::uint8_t>(half));
        cube.pixels.push_back(static_cast<std::uint8_t>(half >> 8));
      }
    }
  }
  return cube;
}

// Under a uniform radiance of 1 a white diffuse surface reflects 1 whichever way it faces; under
// only the top face lit it reflects ∫∫(1 + s² + t²)^−2 ds dt / π = 0.5541 facing up and nothing
// facing down (nine harmonics smooth the face's edges a little).
TEST(EnvironmentLight, HarmonicsGiveTheDiffuseLightOfTheCube) {
  auto uniform = diffuse_harmonics(cube_of({1, 1, 1, 1, 1, 1}));
  ASSERT_TRUE(uniform);
  for (glm::vec3 n : {glm::vec3(0, 1, 0), glm::vec3(1, 0, 0), glm::normalize(glm::vec3(-1, 2, 3))})
    EXPECT_NEAR(evaluate_harmonics(*uniform, n).g, 1.0f, 0.01f);
  auto top = diffuse_harmonics(cube_of({0, 0, 1, 0, 0, 0}));
  ASSERT_TRUE(top);
  EXPECT_NEAR(evaluate_harmonics(*top, {0, 1, 0}).r, 0.5541f, 0.05f);
  EXPECT_LT(evaluate_harmonics(*top, {0, -1, 0}).r, 0.06f);
  EXPECT_NEAR(evaluate_harmonics(*top, {1, 0, 0}).r, evaluate_harmonics(*top, {0, 0, -1}).r, 1e-3f);
  Image flat;
  flat.width = flat.height = 2;
  flat.pixels.assign(16, 255);
  EXPECT_FALSE(diffuse_harmonics(flat));
}

// The packed HDR formats decode as the GPU reads them: red in the lowest bits.
TEST(EnvironmentLight, TexelsOfEveryFormatDecodeToLinearColour) {
  auto one_texel = [](ImageFormat format, std::vector<std::uint8_t> bytes) {
    Image image;
    image.width = image.height = 1;
    image.format = format;
    image.pixels = std::move(bytes);
    return texel_rgb(image, 0);
  };
  auto bytes_of = [](std::uint32_t word) {
    std::vector<std::uint8_t> bytes(4);
    std::memcpy(bytes.data(), &word, 4);
    return bytes;
  };
  const glm::vec3 colour{0.5f, 2.0f, 8.0f};
  EXPECT_EQ(one_texel(ImageFormat::Rg11b10Float, bytes_of(glm::packF2x11_1x10(colour))), colour);
  EXPECT_EQ(one_texel(ImageFormat::Rgb9e5Float, bytes_of(glm::packF3x9_E1x5(colour))), colour);
  // R = 1.0 alone: 11-bit float 0x3C0 in bits 0-10; shared exponent 16 with R mantissa 256.
  EXPECT_EQ(one_texel(ImageFormat::Rg11b10Float, bytes_of(0x3C0u)), glm::vec3(1, 0, 0));
  EXPECT_EQ(one_texel(ImageFormat::Rgb9e5Float, bytes_of(256u | 16u << 27)), glm::vec3(1, 0, 0));
  EXPECT_NEAR(one_texel(ImageFormat::Rgba8Srgb, {188, 0, 255, 255}).r, 0.5029f, 1e-3f);
  EXPECT_EQ(one_texel(ImageFormat::Rgba8Unorm, {255, 0, 51, 255}), glm::vec3(1, 0, 0.2f));
}

class EnvironmentLightRender : public test::HeadlessRender {};

// A grey (0.5) plane facing the camera in a uniform environment of radiance 1 at 1000 cd/m²:
// (albedo + the rough dielectric's reflection, 0.0157) × 1000 × exposure(EV100 9.7) = 0.5167.
// Without the component the camera keeps the scene's ambient light (none here).
TEST_F(EnvironmentLightRender, AUniformEnvironmentLightsASurfaceLikeAmbientLight) {
  ImageHandle cube = images.add(cube_of({1, 1, 1, 1, 1, 1}));
  StandardMaterial grey;
  grey.base_color = {0.5f, 0.5f, 0.5f, 1.0f};
  grey.perceptual_roughness = 1.0f;
  RenderFrame frame;
  frame.cameras.push_back(camera_at({0.0f, 0.0f, 2.0f}));
  frame.cameras.back().camera.tonemapping = Tonemapping::None;
  frame.ambient.brightness = 0.0f;
  frame.meshes.push_back(
      {meshes.add(rectangle({4.0f, 4.0f})), materials.add(grey), glm::mat4(1.0f), {}});
  test::Pixels dark = render(frame, "environment_none");
  EXPECT_EQ(dark.at(32, 32), glm::ivec4(0, 0, 0, 255));
  frame.cameras.back().environment_light = GeneratedEnvironmentMapLight{cube, 1000.0f};
  test::Pixels lit = render(frame, "environment_uniform");
  EXPECT_NEAR(lit.linear(32, 32).g, 0.5167f, 0.01f);
}

}  // namespace
