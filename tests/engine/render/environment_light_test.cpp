#include "engine/render/environment_light.hpp"

#include <cmath>
#include <cstring>

#include <fmt/format.h>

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

// The GGX-filtered radiance (perceptual roughness `r`) towards +Z of a cube whose +Z face has
// radiance 1 and the others 0, with the view along +Z: ∫ L D(h) (n·l) dl / ∫ D(h) (n·l) dl over
// the hemisphere, summed over a fine grid on every face.
float filtered_front_face(float r) {
  const double a2 = std::pow(r, 4.0);
  const int n = 256;
  double lit = 0.0, all = 0.0;
  for (int face = 0; face < 6; ++face) {
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const double u = 2.0 * (x + 0.5) / n - 1.0, v = 2.0 * (y + 0.5) / n - 1.0;
        const glm::dvec3 on_face[6] = {{1, u, v},  {-1, u, v}, {u, 1, v},
                                       {u, -1, v}, {u, v, 1},  {u, v, -1}};
        const glm::dvec3 l = glm::normalize(on_face[face]);
        if (l.z <= 0.0) continue;
        const double h_z = glm::normalize(l + glm::dvec3(0, 0, 1)).z;
        const double f = h_z * h_z * (a2 - 1.0) + 1.0;
        // D(h) without its constant, n·l, the solid angle of the grid cell.
        const double weight = a2 / (f * f) * l.z / std::pow(1.0 + u * u + v * v, 1.5);
        all += weight;
        if (face == 4) lit += weight;
      }
    }
  }
  return static_cast<float>(lit / all);
}

class EnvironmentLightRender : public test::HeadlessRender {
 protected:
  // A 4 m plane facing +Z seen head-on from +Z in the environment `cube` at 1000 cd/m² (× the
  // exposure of EV100 9.7: 1.0018), without tone mapping: the linear green at the middle.
  float head_on(const Image& cube, const StandardMaterial& material, const std::string& snapshot) {
    RenderFrame frame;
    frame.cameras.push_back(camera_at({0.0f, 0.0f, 2.0f}));
    frame.cameras.back().camera.tonemapping = Tonemapping::None;
    frame.cameras.back().environment_light =
        GeneratedEnvironmentMapLight{images.add(cube), 1000.0f};
    frame.ambient.brightness = 0.0f;
    frame.meshes.push_back(
        {meshes.add(rectangle({4.0f, 4.0f})), materials.add(material), glm::mat4(1.0f), {}});
    return render(frame, snapshot).linear(32, 32).g;
  }

  static StandardMaterial chrome(float roughness) {
    StandardMaterial m;
    m.metallic = 1.0f;
    m.perceptual_roughness = roughness;
    return m;
  }
};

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

// Glossy light is the sky averaged over the GGX lobe, with weights that sum to one: a uniform sky
// reflects its own radiance at every roughness, scaled only by the split-sum factor, which for a
// white metal seen head-on is 1 − 0.55 × roughness.
TEST_F(EnvironmentLightRender, AUniformSkyReflectsItsRadianceAtEveryRoughness) {
  for (float roughness : {0.1f, 0.3f, 0.5f, 0.7f, 1.0f}) {
    const float value = head_on(cube_of({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}), chrome(roughness),
                                fmt::format("environment_uniform_chrome_{}", roughness));
    EXPECT_NEAR(value, 0.5f * 1.0018f * (1.0f - 0.55f * roughness), 0.01f) << roughness;
  }
}

// One bright face (+Z, radiance 1) ahead of a plane facing it. A white rough dielectric without
// specular reflectance reads the cosine-weighted light of the face, 0.5541; a white metal reads
// the face's share of the GGX lobe at its roughness (1 when the lobe stays inside the face, the
// diffuse share at roughness 1), times the split-sum factor.
TEST_F(EnvironmentLightRender, OneBrightFaceLightsAPlaneFacingItAsTheLobesSay) {
  const Image front = cube_of({0, 0, 0, 0, 1, 0});
  StandardMaterial white;
  white.perceptual_roughness = 1.0f;
  white.reflectance = 0.0f;
  EXPECT_NEAR(head_on(front, white, "environment_front_diffuse"), 0.5541f * 1.0018f, 0.01f);
  for (float roughness : {0.3f, 0.6f, 0.8f, 1.0f}) {
    const float expected = filtered_front_face(roughness) * 1.0018f * (1.0f - 0.55f * roughness);
    EXPECT_NEAR(
        head_on(front, chrome(roughness), fmt::format("environment_front_chrome_{}", roughness)),
        expected, 0.03f * expected + 0.004f)
        << roughness << " (lobe share " << filtered_front_face(roughness) << ")";
  }
}

}  // namespace
