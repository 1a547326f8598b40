#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/shapes.hpp"
#include "tests/engine/render/headless_fixture.hpp"

namespace {

using namespace engine::render;

class FogRenderTest : public test::HeadlessRender {
 protected:
  // A camera 4 m in front of a 2 m box of fog around the origin, tone mapping off, with a
  // 10,000 lux sun shining across the view (along +X) that lights fog.
  RenderFrame scene(FogVolume volume, bool volumetric_sun = true) {
    RenderFrame frame;
    frame.cameras.push_back(camera_at({0.0f, 0.0f, 4.0f}));
    frame.cameras.back().camera.tonemapping = Tonemapping::None;
    frame.cameras.back().volumetric_fog = VolumetricFog{glm::vec4(1.0f), 0.0f, 0.0f, 32};
    frame.ambient.brightness = 0.0f;
    DirectionalLight sun;
    sun.illuminance = 10'000.0f;
    frame.directional_lights.push_back({sun, glm::vec3(1.0f, 0.0f, 0.0f), {}, {}, volumetric_sun});
    frame.fog_volumes.push_back({volume, box(glm::vec3(0.0f), 2.0f), {}});
    return frame;
  }
  static glm::mat4 box(glm::vec3 centre, float edge) {
    return glm::scale(glm::translate(glm::mat4(1.0f), centre), glm::vec3(edge));
  }
  static FogVolume thin_fog(float density) {
    FogVolume volume;
    volume.density_factor = density;
    volume.absorption = 0.0f;
    volume.scattering = 1.0f;
    volume.scattering_asymmetry = 0.0f;
    return volume;
  }
};

// Through 2 m of fog scattering 0.5 per metre, without absorption, evenly in every direction:
// L = E · exposure / 4π · (1 − e^(−0.5 · 2)) = 10,000 / 998.06 / 4π · 0.63212 = 0.5040.
constexpr float kLitFog = 0.5040f;

TEST_F(FogRenderTest, ALitVolumeBrightensABlackBackgroundByTheScatteredLight) {
  struct Case {
    const char* name;
    RenderFrame frame;
    float centre;
  };
  RenderFrame overlapping = scene(thin_fog(0.25f));
  overlapping.fog_volumes.push_back(overlapping.fog_volumes.back());
  RenderFrame no_camera_fog = scene(thin_fog(0.5f));
  no_camera_fog.cameras.back().volumetric_fog.reset();
  const Case cases[] = {
      {"lit", scene(thin_fog(0.5f)), kLitFog},
      {"two overlapping halves add", overlapping, kLitFog},
      {"sun not marked for fog", scene(thin_fog(0.5f), false), 0.0f},
      {"camera without fog", no_camera_fog, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Pixels pixels = render(c.frame, std::string("fog_") + c.name);
    EXPECT_NEAR(pixels.linear(32, 32).r, c.centre, 0.01f);
    EXPECT_NEAR(pixels.linear(32, 32).b, c.centre, 0.01f);
    EXPECT_EQ(pixels.at(1, 1), glm::ivec4(0, 0, 0, 255));  // beside the box
  }
}

// A 250,000 lm lamp (I = 250,000 / 4π cd) 1.5 m above the middle of a 4 x 4 x 2 m box of fog
// scattering 0.5 per metre, evenly, without absorption. Along the view's axis the fog sends
//   L = exposure · ∫ e^(−0.5 s) · 0.5 / 4π · I · w(d) / d² ds
// over the box's 2 m, s from its near face, d the distance to the lamp, w(d) = (1 − (d / range)⁴)²
// the range's window: summed finely here. The fog is marched for every pixel, and the four
// pixels around the axis are averaged, so their rays pass the lamp alike on either side.
TEST_F(FogRenderTest, AVolumeGlowsInTheLightOfALampMarkedToLightFog) {
  constexpr float kPi = 3.14159265f;
  constexpr float kAbove = 1.5f, kScattering = 0.5f, kDepth = 2.0f;
  PointLight lamp;
  lamp.intensity = 250'000.0f;
  lamp.range = 20.0f;
  float expected = 0.0f;
  constexpr int kSlices = 10'000;
  for (int i = 0; i < kSlices; ++i) {
    float s = (static_cast<float>(i) + 0.5f) * kDepth / kSlices;
    float d2 = kAbove * kAbove + (kDepth / 2 - s) * (kDepth / 2 - s);
    float fade = 1.0f - d2 * d2 / std::pow(lamp.range, 4.0f);
    expected += std::exp(-kScattering * s) * kScattering / (4.0f * kPi) * lamp.intensity /
                (4.0f * kPi) * fade * fade / d2 * kDepth / kSlices;
  }
  expected /= 998.06f;  // EV100 9.7

  auto frame = [&](bool volumetric) {
    RenderFrame f = scene(thin_fog(kScattering), false);
    f.cameras.back().volumetric_fog->resolution_divisor = 1;
    f.fog_volumes.back().world_from_local = glm::scale(glm::mat4(1.0f), {4.0f, 4.0f, kDepth});
    f.point_lights.push_back({lamp, glm::vec3(0.0f, kAbove, 0.0f), {}, volumetric});
    return f;
  };
  auto around_axis = [](const test::Pixels& pixels) {
    glm::vec3 sum(0.0f);
    for (std::uint32_t y : {31u, 32u}) {
      for (std::uint32_t x : {31u, 32u}) sum += pixels.linear(x, y);
    }
    return sum / 4.0f;
  };
  glm::vec3 lit = around_axis(render(frame(true), "fog_lamp"));
  EXPECT_NEAR(lit.r, expected, 0.01f * expected);
  EXPECT_NEAR(lit.b, expected, 0.01f * expected);
  glm::vec3 unmarked = around_axis(render(frame(false), "fog_lamp_not_marked"));
  EXPECT_NEAR(unmarked.r, 0.0f, 0.003f);
}

// A volume with density 0 leaves the picture exactly as it is, over geometry and sky alike.
TEST_F(FogRenderTest, ADensityOfZeroChangesNothing) {
  StandardMaterial red;
  red.base_color = {0.6f, 0.1f, 0.1f, 1.0f};
  red.unlit = true;
  RenderFrame without = scene(thin_fog(0.5f));
  without.fog_volumes.clear();
  without.meshes.push_back({meshes.add(rectangle({1.0f, 1.0f})),
                            materials.add(red),
                            glm::translate(glm::mat4(1.0f), glm::vec3(0.3f, 0.0f, -0.5f)),
                            {}});
  RenderFrame with = without;
  with.fog_volumes.push_back({thin_fog(0.0f), box(glm::vec3(0.0f), 2.0f), {}});
  test::Pixels plain = render(without, "fog_none");
  test::Pixels zero = render(with, "fog_zero_density");
  EXPECT_EQ(plain.rgba, zero.rgba);
  EXPECT_GT(plain.at(40, 32).r, 100);
}

// The red channel of a 3D texture scales the density: fog fills only the box's left half, and
// an offset of half the box moves it to the right half.
TEST_F(FogRenderTest, TheDensityTextureShapesTheFogAndItsOffsetMovesIt) {
  Image halves;
  halves.width = 2;
  halves.height = halves.depth = 1;
  halves.dimension = ImageDimension::D3;
  halves.format = ImageFormat::Rgba8Unorm;
  halves.pixels = {255, 0, 0, 255, 0, 0, 0, 255};
  halves.mipmaps = false;
  halves.sampler.mag_filter = halves.sampler.min_filter = FilterMode::Nearest;
  ImageHandle texture = images.add(halves);
  for (float offset : {0.0f, 0.5f}) {
    SCOPED_TRACE(offset);
    FogVolume volume = thin_fog(0.5f);
    volume.density_texture = texture;
    volume.density_texture_offset = {offset, 0.0f, 0.0f};
    test::Pixels pixels = render(scene(volume), "fog_texture_" + std::to_string(offset));
    float left = pixels.linear(26, 32).r;
    float right = pixels.linear(38, 32).r;
    EXPECT_NEAR(offset == 0.0f ? left : right, kLitFog, 0.01f);
    EXPECT_NEAR(offset == 0.0f ? right : left, 0.0f, 0.01f);
  }
}

// A sun shining down with its shadow on: a square above the box's left half shades the fog
// beneath it, the right half is lit in full.
TEST_F(FogRenderTest, ShadowsDarkenTheFogBehindAnOccluder) {
  RenderFrame frame = scene(thin_fog(0.5f));
  frame.directional_lights.back().direction = glm::vec3(0.0f, -1.0f, 0.0f);
  frame.directional_lights.back().light.shadows_enabled = true;
  StandardMaterial grey;
  grey.unlit = true;
  glm::mat4 above_left = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(-1.0f, 2.0f, 0.0f)),
                                     glm::radians(-90.0f), glm::vec3(1, 0, 0));
  frame.meshes.push_back(
      {meshes.add(rectangle({2.0f, 4.0f})), materials.add(grey), above_left, {}});
  test::Pixels pixels = render(frame, "fog_shadow");
  EXPECT_NEAR(pixels.linear(38, 32).r, kLitFog, 0.015f);
  EXPECT_LT(pixels.linear(26, 32).r, 0.03f);
}

}  // namespace
