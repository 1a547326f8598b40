// Light values against the photometric formulas, read back from the software GPU: illuminance E
// on a white diffuse surface gives radiance E / pi, scaled by the exposure of EV100 9.7.

#include <cmath>
#include <numeric>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/projection.hpp"
#include "engine/render/shapes.hpp"
#include "tests/engine/render/headless_fixture.hpp"

namespace {

using namespace engine::render;

constexpr float kPi = 3.14159265f;
// Expected values are multiplied by this, so they hold only for a camera at EV100 9.7. The
// occlusion test changes the exposure and therefore compares ratios and differences alone.
const float kExposure = exposure_from_ev100(9.7f);

// Mirrors the tonemapping curve so that a reading can be compared after it: 0 stays 0, 1 becomes
// 2.54 / 3.16, about 0.80, and large inputs level off near 1.
float aces(float x) {
  return std::clamp((x * (2.51f * x + 0.03f)) / (x * (2.43f * x + 0.59f) + 0.14f), 0.0f, 1.0f);
}

// Shares one scene among the tests: a camera above a floor, with no light of its own. Each test
// adds its lights to the frame, renders it and compares linear pixel values with a formula or with
// another render.
class LightValuesTest : public test::HeadlessRender {
 protected:
  /// A large white diffuse floor (no specular reflectance) seen from straight above.
  RenderFrame floor_frame(float metres, StandardMaterial material = lambert()) {
    RenderFrame frame;
    // Leaves the lights a test adds as the sole source, which the comparisons with exactly 0
    // depend on.
    frame.ambient.brightness = 0.0f;
    frame.cameras.push_back(top_down(metres));
    frame.meshes.push_back(
        {meshes.add(plane({100.0f, 100.0f})), materials.add(material), glm::mat4(1.0f), {}});
    return frame;
  }

  static StandardMaterial lambert() {
    StandardMaterial white;
    white.reflectance = 0.0f;
    white.perceptual_roughness = 1.0f;
    return white;
  }

  /// World x of the centre of pixel column `x` of `top_down(metres)`.
  static float world_x(float metres, std::uint32_t x) {
    // The half pixel moves from a column's left edge to its centre, so column kSize / 2 lies at
    // metres / (2 * kSize) and not at 0. Rows use the same formula for z.
    return (static_cast<float>(x) + 0.5f - kSize / 2.0f) * metres / kSize;
  }
};

TEST_F(LightValuesTest, SunOnAWhitePlaneReadsTheFormula) {
  struct Case {
    float degrees_from_normal;
    Tonemapping tonemapping;
  };
  // Head-on light is the brightest and is read through the ACES curve, which holds it below 1. At
  // 75 and 80 degrees the cosine leaves 0.26 and 0.17 of it, so those are read without a curve.
  const Case cases[] = {
      {0.0f, Tonemapping::AcesFitted}, {75.0f, Tonemapping::None}, {80.0f, Tonemapping::None}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees_from_normal);
    float angle = glm::radians(c.degrees_from_normal);
    RenderFrame frame = floor_frame(8.0f);
    frame.cameras[0].camera.tonemapping = c.tonemapping;
    DirectionalLight sun;
    sun.illuminance = 10'000.0f;
    // The vector is the way the light travels, from sun to floor: 0 degrees points straight down
    // and larger angles lean towards +X.
    frame.directional_lights.push_back({sun, glm::vec3(std::sin(angle), -std::cos(angle), 0.0f)});
    float exposed = sun.illuminance * std::cos(angle) / kPi * kExposure;
    float expected = c.tonemapping == Tonemapping::AcesFitted ? aces(exposed) : exposed;
    ASSERT_LT(expected, 0.97f);  // nothing clipped
    float value = render(frame, "sun_" + std::to_string(static_cast<int>(c.degrees_from_normal)))
                      .linear(32, 32)
                      .g;
    EXPECT_NEAR(value, expected, expected * 0.02f);
  }
}

// E = I cos(a) / d^2 with I = lumens / 4 pi: height and sideways offset from the light both
// count, and the light reaches every cluster its range touches.
TEST_F(LightValuesTest, PointLightFallsOffWithTheSquareOfTheDistance) {
  const float metres = 8.0f;
  const std::uint32_t columns[] = {32, 36, 40, 48, 60};
  for (float height : {1.0f, 2.0f}) {
    SCOPED_TRACE(height);
    RenderFrame frame = floor_frame(metres);
    PointLight bulb;
    bulb.intensity = 20'000.0f;
    // The expected value has no term for the range, so the range must be large against the
    // distances read, which stay under 5 m.
    bulb.range = 100.0f;
    frame.point_lights.push_back({bulb, glm::vec3(0.0f, height, 0.0f)});
    test::Pixels pixels = render(frame, "point_at_" + std::to_string(static_cast<int>(height)));
    for (std::uint32_t column : columns) {
      float x = world_x(metres, column);
      float z = world_x(metres, 32);
      float d2 = x * x + z * z + height * height;
      float illuminance = bulb.intensity / (4.0f * kPi) * height / (d2 * std::sqrt(d2));
      float expected = illuminance / kPi * kExposure;
      // The absolute 0.001 matters for the far columns, where 2% of a dim value would leave almost
      // no margin.
      EXPECT_NEAR(pixels.linear(column, 32).g, expected, expected * 0.02f + 0.001f)
          << "column " << column;
    }
  }
}

TEST_F(LightValuesTest, SpotIsWholeInsideItsInnerConeAndDarkOutsideItsOuterCone) {
  const float metres = 12.0f;
  const float height = 8.0f;
  RenderFrame frame = floor_frame(metres);
  SpotLight spot;
  spot.range = 100.0f;
  spot.inner_angle = glm::radians(20.0f);
  spot.outer_angle = glm::radians(30.0f);
  frame.spot_lights.push_back({spot, glm::vec3(0.0f, height, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f)});
  test::Pixels pixels = render(frame, "spot_edges");
  auto probe = [&](float degrees) {
    // Turns the angle into metres across the floor and then into a column. At 32 degrees that is
    // 5.0 m, still within the 6 m shown on each side.
    auto column = static_cast<std::uint32_t>(
        height * std::tan(glm::radians(degrees)) * kSize / metres + kSize / 2.0f);
    float x = world_x(metres, column);
    float z = world_x(metres, 32);
    // The cast drops the fraction of a column, so the formula uses the angle at the pixel's real
    // centre, not the one asked for.
    float angle = std::atan(std::sqrt(x * x + z * z) / height);
    EXPECT_NEAR(glm::degrees(angle), degrees, 0.7f);  // the pixel looks where it should
    float c = std::cos(angle);
    // With d = height / c, c / d^2 becomes c^3 / height^2. The intensity is lumens / 4 pi as for a
    // point light: the cone angles do not enter it.
    float full = spot.intensity / (4.0f * kPi) * c * c * c / (height * height) / kPi * kExposure;
    return std::pair{pixels.linear(column, 32).g, full};
  };
  auto [inside, inside_full] = probe(18.0f);
  EXPECT_NEAR(inside, inside_full, inside_full * 0.02f);
  auto [past_inner, past_inner_full] = probe(22.0f);
  // Two degrees past the inner cone the fade must already have taken more than a tenth.
  EXPECT_LT(past_inner, past_inner_full * 0.9f);
  EXPECT_GT(probe(28.0f).first, 0.0f);
  EXPECT_EQ(probe(32.0f).first, 0.0f);
}

// A lamp with a size spreads its highlight over a wider patch; the patch must carry the energy of
// the point lamp's sharp highlight, not a fraction of it.
TEST_F(LightValuesTest, SizedLampKeepsTheEnergyOfItsHighlight) {
  StandardMaterial metal;
  // A full metal has no diffuse part, so the summed pixels hold the highlight alone.
  metal.metallic = 1.0f;
  metal.perceptual_roughness = 0.3f;
  auto highlight_energy = [&](float radius) {
    RenderFrame frame = floor_frame(16.0f, metal);
    PointLight lamp;
    lamp.intensity = 15'000.0f;
    lamp.range = 100.0f;
    lamp.radius = radius;
    frame.point_lights.push_back({lamp, glm::vec3(0.0f, 4.0f, 0.0f)});
    test::Pixels pixels = render(frame, "highlight_radius_" + std::to_string(radius));
    // A clipped peak would lose energy from the sum, and the sharp highlight of the point lamp
    // would lose the most.
    EXPECT_LT(pixels.linear(32, 32).g, 0.98f);  // not clipped
    float sum = 0.0f;
    for (std::uint32_t y = 0; y < kSize; ++y) {
      for (std::uint32_t x = 0; x < kSize; ++x) sum += pixels.linear(x, y).g;
    }
    return sum;
  };
  float point = highlight_energy(0.0f);
  float sized = highlight_energy(0.5f);
  // Makes sure there is a highlight to compare before the sum is used as a divisor.
  EXPECT_GT(point, 1.0f);
  EXPECT_NEAR(sized / point, 1.0f, 0.2f);
}

TEST_F(LightValuesTest, OcclusionTextureDimsOnlyTheAmbientLight) {
  Image half;
  half.width = half.height = 1;
  half.format = ImageFormat::Rgba8Unorm;
  // Occlusion is read from red, 128 / 255 or about 0.50; the other channels are full, so reading
  // one of them would show no dimming.
  half.pixels = {128, 255, 255, 255};
  StandardMaterial occluded = lambert();
  occluded.occlusion_texture = images.add(half);
  auto centre = [&](StandardMaterial material, bool sun) {
    RenderFrame frame = floor_frame(8.0f, material);
    frame.ambient.brightness = 500.0f;
    if (sun) frame.directional_lights.push_back({DirectionalLight{}, glm::vec3(0.3f, -1.0f, 0.0f)});
    // 2.3 stops darker than 9.7, about a fifth of the brightness, which leaves room for ambient
    // and sun together.
    frame.cameras[0].camera.exposure_ev100 = 12.0f;
    return render(frame, "occlusion").linear(32, 32).g;
  };
  float open = centre(lambert(), false);
  EXPECT_NEAR(centre(occluded, false) / open, 128.0f / 255.0f, 0.02f);
  // Direct light is not occluded.
  float sunlit = centre(lambert(), true) - open;
  // Taking each material's own ambient reading away leaves the sun's share, which must be the same
  // with and without the texture.
  EXPECT_NEAR(centre(occluded, true) - centre(occluded, false), sunlit, sunlit * 0.03f);
}

TEST_F(LightValuesTest, LightsReachOnlyCamerasThatShareTheirLayer) {
  struct Case {
    const char* name;
    RenderLayers light;
    RenderLayers scene;  // the floor's and the camera's layer
    bool lit;
  };
  const Case cases[] = {
      {"preview light, world floor", RenderLayers::layer(1), RenderLayers{}, false},
      {"world light, preview floor", RenderLayers{}, RenderLayers::layer(1), false},
      {"preview light, preview floor", RenderLayers::layer(1), RenderLayers::layer(1), true},
      {"light on both layers", RenderLayers{}.with(1), RenderLayers{}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderFrame frame = floor_frame(8.0f);
    // Camera and floor move together so that the floor stays in view; a black reading then comes
    // from the lights being left out, not from a hidden floor.
    frame.cameras[0].layers = c.scene;
    frame.meshes[0].layers = c.scene;
    DirectionalLight key;
    frame.directional_lights.push_back({key, glm::vec3(0.0f, -1.0f, 0.0f), c.light});
    PointLight lamp;
    frame.point_lights.push_back({lamp, glm::vec3(1.0f, 1.0f, 0.0f), c.light});
    float value = render(frame, "layers").linear(32, 32).g;
    if (c.lit) {
      EXPECT_GT(value, 0.5f);
    } else {
      // Exactly 0, so neither the directional nor the point light may leak in, however faintly.
      EXPECT_EQ(value, 0.0f);
    }
  }
}

}  // namespace
