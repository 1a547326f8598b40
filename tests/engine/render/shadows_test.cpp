// Shadows read back from the software GPU: where each kind of light throws its shadow, that a
// switched-off shadow goes, and that each face of a point light's cube lands on its own side.

#include <cmath>
#include <optional>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/shapes.hpp"
#include "tests/engine/render/headless_fixture.hpp"

namespace {

using namespace engine::render;

class ShadowsTest : public test::HeadlessRender {
 protected:
  void SetUp() override {
    HeadlessRender::SetUp();
    white = materials.add(StandardMaterial{});
    StandardMaterial both_sides;
    both_sides.cull_mode = std::nullopt;
    both_sides.double_sided = true;
    double_sided = materials.add(both_sides);
  }

  RenderFrame lit_scene() {
    RenderFrame frame;
    frame.ambient.brightness = 0.0f;
    frame.shadow_maps = {512, 256};
    return frame;
  }

  StandardMaterialHandle white;
  StandardMaterialHandle double_sided;
};

// A pillar on a floor, lit from +X: its shadow lies on the -X side of it, nothing on the +X side,
// and switching the light's shadow off lights both sides alike.
TEST_F(ShadowsTest, EachKindThrowsItsShadowAwayFromTheLightUntilSwitchedOff) {
  const float metres = 8.0f;
  MeshHandle floor = meshes.add(plane({40.0f, 40.0f}));
  MeshHandle pillar = meshes.add(cuboid({0.5f, 2.0f, 0.5f}));
  for (const char* kind : {"directional", "spot", "point"}) {
    for (bool shadows : {true, false}) {
      SCOPED_TRACE(std::string(kind) + (shadows ? " with shadows" : " without"));
      RenderFrame frame = lit_scene();
      frame.cameras.push_back(top_down(metres));
      frame.meshes.push_back({floor, white, glm::mat4(1.0f), {}});
      frame.meshes.push_back(
          {pillar, white, glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.0f, 0.0f)), {}});
      if (kind == std::string("directional")) {
        DirectionalLight sun;
        sun.illuminance = 2000.0f;
        sun.shadows_enabled = shadows;
        frame.directional_lights.push_back({sun, glm::normalize(glm::vec3(-1.0f, -1.0f, 0.0f))});
      } else if (kind == std::string("spot")) {
        SpotLight spot;
        spot.intensity = 200'000.0f;
        spot.outer_angle = glm::radians(70.0f);
        spot.shadows_enabled = shadows;
        frame.spot_lights.push_back(
            {spot, glm::vec3(2.0f, 2.5f, 0.0f), glm::normalize(glm::vec3(-1.0f, -1.0f, 0.0f))});
      } else {
        PointLight bulb;
        bulb.intensity = 200'000.0f;
        bulb.shadows_enabled = shadows;
        frame.point_lights.push_back({bulb, glm::vec3(2.0f, 2.5f, 0.0f)});
      }
      test::Pixels pixels =
          render(frame, std::string("shadow_") + kind + (shadows ? "_on" : "_off"));
      glm::uvec2 away = pixel_of(metres, -1.0f, 0.0f);
      glm::uvec2 towards = pixel_of(metres, 1.0f, 0.0f);
      glm::uvec2 beside = pixel_of(metres, -1.0f, 1.5f);  // away from the light but not behind
      float lit_beside = pixels.brightness(beside.x, beside.y);
      EXPECT_GT(lit_beside, 60.0f);
      EXPECT_GT(pixels.brightness(towards.x, towards.y), 60.0f);
      if (shadows) {
        EXPECT_LT(pixels.brightness(away.x, away.y), 5.0f);
      } else {
        EXPECT_NEAR(pixels.brightness(away.x, away.y), lit_beside, 25.0f);
      }
    }
  }
}

// A point light at the origin with a small block one metre out along each axis, shifted off the
// axis diagonally, and a wall three metres out facing it. Seen from behind the light, the block's
// shadow must lie on the wall in the block's direction (three times as far out), never mirrored
// or turned within the face.
TEST_F(ShadowsTest, PointLightCubeFacesLandOnTheirOwnSides) {
  const float metres = 4.0f;
  MeshHandle wall = meshes.add(rectangle({20.0f, 20.0f}));
  MeshHandle block = meshes.add(cuboid(glm::vec3(0.2f)));
  const glm::vec3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int face = 0; face < 6; ++face) {
    SCOPED_TRACE(face);
    glm::vec3 out = axes[face];
    glm::vec3 right = axes[(face + 2) % 6];
    glm::vec3 up = glm::cross(right, out);
    RenderFrame frame = lit_scene();
    CameraView camera = top_down(metres);  // orthographic, looking out along the axis
    camera.world_from_view = glm::inverse(glm::lookAt(-out * 5.0f, glm::vec3(0.0f), up));
    frame.cameras.push_back(camera);
    frame.meshes.push_back(
        {wall, double_sided, glm::inverse(glm::lookAt(out * 3.0f, glm::vec3(0.0f), up)), {}});
    frame.meshes.push_back(
        {block, white, glm::translate(glm::mat4(1.0f), out + (right + up) * 0.3f), {}});
    PointLight bulb;
    bulb.intensity = 100'000.0f;
    bulb.shadows_enabled = true;
    frame.point_lights.push_back({bulb, glm::vec3(0.0f)});
    test::Pixels pixels = render(frame, "cube_face_" + std::to_string(face));
    auto brightness = [&](float to_right, float to_up) {
      float scale = kSize / metres;
      return pixels.brightness(static_cast<std::uint32_t>(kSize / 2.0f + to_right * scale),
                               static_cast<std::uint32_t>(kSize / 2.0f - to_up * scale));
    };
    EXPECT_LT(brightness(0.9f, 0.9f), 5.0f);
    EXPECT_GT(brightness(-0.9f, 0.9f), 40.0f);
    EXPECT_GT(brightness(0.9f, -0.9f), 40.0f);
    EXPECT_GT(brightness(-0.9f, -0.9f), 40.0f);
  }
}

// An alpha-masked caster throws shadow only where its texture keeps it.
TEST_F(ShadowsTest, CutAwayPartsOfAMaskedCasterThrowNoShadow) {
  const float metres = 8.0f;
  Image half_cut;
  half_cut.width = 2;
  half_cut.height = 1;
  half_cut.pixels = {255, 255, 255, 255, 255, 255, 255, 0};  // left kept, right cut away
  half_cut.sampler.mag_filter = half_cut.sampler.min_filter = FilterMode::Nearest;
  StandardMaterial leaf;
  leaf.base_color_texture = images.add(half_cut);
  leaf.alpha_mode = AlphaMode::mask(0.5f);
  leaf.cull_mode = std::nullopt;
  RenderFrame frame = lit_scene();
  frame.cameras.push_back(top_down(metres));
  frame.meshes.push_back({meshes.add(plane({40.0f, 40.0f})), white, glm::mat4(1.0f), {}});
  // A 4 m leaf 1 m up, x from -2 to 2, lit from the upper right: the shadow of its kept half
  // falls from x = -3 to -1, that of its cut half from -1 to 1, seen through the cut half.
  frame.meshes.push_back({meshes.add(plane({4.0f, 1.0f})),
                          materials.add(leaf),
                          glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.0f, 0.0f)),
                          {}});
  DirectionalLight sun;
  sun.illuminance = 2000.0f;
  sun.shadows_enabled = true;
  frame.directional_lights.push_back({sun, glm::normalize(glm::vec3(-1.0f, -1.0f, 0.0f))});
  test::Pixels pixels = render(frame, "shadow_masked");
  glm::uvec2 kept = pixel_of(metres, -2.5f, 0.0f);
  glm::uvec2 cut = pixel_of(metres, 0.5f, 0.0f);
  EXPECT_LT(pixels.brightness(kept.x, kept.y), 5.0f);
  EXPECT_GT(pixels.brightness(cut.x, cut.y), 60.0f);
}

// Maps are kept while nothing they show changes, and drawn anew when a caster or the light moves.
TEST_F(ShadowsTest, KeptShadowsFollowCastersAndLightsThatMove) {
  const float metres = 8.0f;
  RenderFrame frame = lit_scene();
  frame.cameras.push_back(top_down(metres));
  frame.meshes.push_back({meshes.add(plane({40.0f, 40.0f})), white, glm::mat4(1.0f), {}});
  frame.meshes.push_back({meshes.add(cuboid({0.5f, 2.0f, 0.5f})),
                          white,
                          glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.0f, 0.0f)),
                          {}});
  SpotLight spot;
  spot.intensity = 200'000.0f;
  spot.outer_angle = glm::radians(70.0f);
  spot.shadows_enabled = true;
  frame.spot_lights.push_back(
      {spot, glm::vec3(2.0f, 2.5f, 0.0f), glm::normalize(glm::vec3(-1.0f, -1.0f, 0.0f))});
  auto dark_at = [&](const char* name, float x, float z) {
    glm::uvec2 pixel = pixel_of(metres, x, z);
    return render(frame, name).brightness(pixel.x, pixel.y) < 5.0f;
  };
  EXPECT_TRUE(dark_at("kept_first", -1.5f, 0.0f));
  EXPECT_TRUE(dark_at("kept_again", -1.5f, 0.0f));
  // The pillar steps towards +Z: its shadow goes with it.
  frame.meshes[1].world_from_local = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.0f, 1.5f));
  EXPECT_FALSE(dark_at("kept_caster_moved", -1.5f, 0.0f));
  EXPECT_TRUE(dark_at("kept_caster_moved_shadow", -1.5f, 2.2f));
  // The light moves over to -X: the shadow now falls towards +X.
  frame.spot_lights[0].position = glm::vec3(-2.0f, 2.5f, 1.5f);
  frame.spot_lights[0].direction = glm::normalize(glm::vec3(1.0f, -1.0f, 0.0f));
  EXPECT_FALSE(dark_at("kept_light_moved", -1.5f, 2.2f));
  EXPECT_TRUE(dark_at("kept_light_moved_shadow", 1.5f, 1.5f));
}

// A floor with nothing above it, lit by lights of every kind with and without shadows: shadows
// must change nothing, so every light must read its own data where it has shadows (suns by page,
// spots by map, listed after lights without shadows).
TEST_F(ShadowsTest, ShadowsWithNothingToCastChangeNothing) {
  MeshHandle floor = meshes.add(plane({40.0f, 40.0f}));
  auto scene = [&](bool shadows) {
    RenderFrame frame = lit_scene();
    CameraView camera = camera_at({0.0f, 6.0f, 9.0f});
    camera.camera.exposure_ev100 = 9.0f;
    frame.cameras.push_back(camera);
    frame.meshes.push_back({floor, white, glm::mat4(1.0f), {}});
    PointLight plain;
    plain.intensity = 20'000.0f;
    plain.range = 6.0f;
    frame.point_lights.push_back({plain, glm::vec3(-5.0f, 1.5f, 2.0f)});
    PointLight bulb = plain;
    bulb.shadows_enabled = shadows;
    frame.point_lights.push_back({bulb, glm::vec3(5.0f, 1.5f, 2.0f)});
    SpotLight spot;
    spot.intensity = 20'000.0f;
    spot.range = 8.0f;
    spot.outer_angle = glm::radians(25.0f);
    spot.inner_angle = glm::radians(15.0f);
    spot.shadows_enabled = shadows;
    frame.spot_lights.push_back({spot, glm::vec3(2.0f, 3.0f, -1.0f), glm::vec3(0, -1, 0)});
    frame.spot_lights.push_back({spot, glm::vec3(-2.0f, 3.0f, -3.0f), glm::vec3(0, -1, 0)});
    DirectionalLight sun;
    sun.illuminance = 300.0f;
    sun.shadows_enabled = shadows;
    frame.directional_lights.push_back({sun, glm::normalize(glm::vec3(-0.5f, -1.0f, -0.3f))});
    return frame;
  };
  test::Pixels with = render(scene(true), "nothing_to_cast_on");
  test::Pixels without = render(scene(false), "nothing_to_cast_off");
  int most = 0;
  for (std::uint32_t y = 0; y < kSize; ++y) {
    for (std::uint32_t x = 0; x < kSize; ++x) {
      glm::ivec4 difference = glm::abs(with.at(x, y) - without.at(x, y));
      most = std::max({most, difference.r, difference.g, difference.b});
    }
  }
  EXPECT_LE(most, 1);
  // Every light shows: the floor under each is brighter than where only the sun reaches.
  const glm::uvec2 under[4] = {{20, 22}, {44, 28}, {0, 38}, {63, 38}};  // spots, then points
  for (glm::uvec2 pixel : under) EXPECT_GT(without.brightness(pixel.x, pixel.y), 150.0f);
  EXPECT_NEAR(without.brightness(32, 40), 119.0f, 2.0f);
}

// The edge of the sun's shadow seen closely (1 m across the picture): a slab's edge at x = 0
// throws it to x = 0.5 m, after a ramp from shadow to light over the filter's tent of three map
// texels (a texel spans some five pixels here), half lit about column 58 (values read on the
// software GPU). A moved edge, another filter or a look-up off its texel shows here.
TEST_F(ShadowsTest, TheEdgeOfTheSunsShadowIsPinned) {
  const float metres = 1.0f;
  RenderFrame frame = lit_scene();
  frame.cameras.push_back(top_down(metres));
  frame.meshes.push_back({meshes.add(plane({40.0f, 40.0f})), white, glm::mat4(1.0f), {}});
  frame.meshes.push_back({meshes.add(cuboid({4.0f, 0.2f, 4.0f})),
                          white,
                          glm::translate(glm::mat4(1.0f), glm::vec3(-2.0f, 1.0f, 0.0f)),
                          {}});
  DirectionalLight sun;
  sun.illuminance = 2000.0f;
  sun.shadows_enabled = true;
  frame.directional_lights.push_back({sun, glm::normalize(glm::vec3(0.5f, -1.0f, 0.0f))});
  test::Pixels pixels = render(frame, "shadow_edge");
  // Columns 30 to 63 of the middle row: the slab's top, then the floor in shadow, then the ramp.
  const float expected[] = {200, 200, 0,   0,   0,   0,   0,   0,   0,   0,  0, 0,
                            0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  0, 18,
                            68,  93,  112, 128, 141, 153, 164, 174, 183, 192};
  for (std::uint32_t x = 30; x < kSize; ++x) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(pixels.brightness(x, 32), expected[x - 30], 2.0f);
  }
}

// Where row `y` turns from shadow to light: the column, to a fraction of a pixel, where the
// brightness first reaches half of that at `lit_x`, scanning from the left.
std::optional<float> half_light_column(const test::Pixels& pixels, std::uint32_t y,
                                       std::uint32_t lit_x) {
  float half = pixels.brightness(lit_x, y) * 0.5f;
  for (std::uint32_t x = 1; x <= lit_x; ++x) {
    float before = pixels.brightness(x - 1, y);
    float here = pixels.brightness(x, y);
    if (here >= half && before < half)
      return static_cast<float>(x - 1) + (half - before) / (here - before) + 0.5f;
  }
  return std::nullopt;
}

// A slab turned 20 degrees about the vertical throws its straight edge slantwise across the
// shadow map's texels, seen from above two metres across the picture, with maps so coarse that a
// texel spans four to five pixels. Whatever the device filters, the edge must stay a straight line
// with the slant of the slab's edge (a straight edge's shadow on a parallel floor is parallel to
// it, from a sun and from a bulb alike), where it was read on the software GPU. Comparisons that
// read only the texels nearest the point (as a device without linear depth filtering does) put
// the edge on the map's texel grid: a staircase that jumps by most of a texel from one row to the
// next, stretched into saw teeth on a surface seen slantwise.
TEST_F(ShadowsTest, ShadowEdgesAcrossTheMapsTexelsStayStraight) {
  const float metres = 2.0f;
  const float turn = glm::radians(20.0f);
  MeshHandle floor = meshes.add(plane({40.0f, 40.0f}));
  MeshHandle slab = meshes.add(cuboid({4.0f, 0.2f, 4.0f}));
  // The slab's top edge on its +X side runs through (-0.5, 1.1, 0) along (sin, 0, cos) of the
  // turn; the light comes from the -X side, so the floor beyond the edge's shadow is lit.
  const glm::mat4 slab_at = glm::translate(glm::mat4(1.0f), glm::vec3(-0.5f, 1.1f, 0.0f)) *
                            glm::rotate(glm::mat4(1.0f), turn, glm::vec3(0.0f, 1.0f, 0.0f)) *
                            glm::translate(glm::mat4(1.0f), glm::vec3(-2.0f, -0.1f, 0.0f));
  const glm::vec3 bulb(-1.5f, 3.0f, 0.0f);
  struct Case {
    std::string kind;
    ShadowMapSettings maps;
    float middle_column;  // where the edge crosses the picture's middle row
  };
  for (const Case& c : {Case{"directional", {256, 16}, 23.1f}, Case{"spot", {16, 32}, 25.5f},
                        Case{"point", {16, 48}, 30.4f}}) {
    SCOPED_TRACE(c.kind);
    RenderFrame frame = lit_scene();
    frame.shadow_maps = c.maps;
    frame.cameras.push_back(top_down(metres));
    frame.meshes.push_back({floor, white, glm::mat4(1.0f), {}});
    frame.meshes.push_back({slab, white, slab_at, {}});
    if (c.kind == "directional") {
      DirectionalLight sun;
      sun.illuminance = 2000.0f;
      sun.shadows_enabled = true;
      frame.directional_lights.push_back({sun, glm::normalize(glm::vec3(0.5f, -1.0f, 0.0f))});
    } else if (c.kind == "spot") {
      SpotLight spot;
      spot.intensity = 200'000.0f;
      spot.outer_angle = glm::radians(35.0f);
      spot.shadows_enabled = true;
      frame.spot_lights.push_back({spot, bulb, glm::normalize(glm::vec3(1.5f, -3.0f, 0.0f))});
    } else {
      PointLight point;
      point.intensity = 200'000.0f;
      point.shadows_enabled = true;
      frame.point_lights.push_back({point, bulb});
    }
    test::Pixels pixels = render(frame, "straight_edge_" + c.kind);
    // Rows away from the picture's border, each read up to eight pixels past the edge.
    std::vector<glm::vec2> crossings;  // (row from the middle, column)
    for (std::uint32_t y = 4; y < kSize - 4; ++y) {
      float row = static_cast<float>(y) + 0.5f - kSize / 2.0f;
      float near = c.middle_column + row * std::tan(turn);
      auto column = half_light_column(pixels, y, static_cast<std::uint32_t>(near + 8.0f));
      ASSERT_TRUE(column.has_value()) << "row " << y;
      crossings.push_back({row, *column});
    }
    // The least-squares line through them.
    glm::vec2 mean(0.0f);
    for (glm::vec2 crossing : crossings) mean += crossing / static_cast<float>(crossings.size());
    float covariance = 0.0f;
    float variance = 0.0f;
    for (glm::vec2 crossing : crossings) {
      covariance += (crossing.x - mean.x) * (crossing.y - mean.y);
      variance += (crossing.x - mean.x) * (crossing.x - mean.x);
    }
    const float slope = covariance / variance;
    EXPECT_NEAR(slope, std::tan(turn), 0.02f);
    EXPECT_NEAR(mean.y - slope * mean.x, c.middle_column, 0.5f);
    float most_off = 0.0f;
    float biggest_jump = 0.0f;  // beyond the slant, from one row to the next
    for (std::size_t i = 0; i < crossings.size(); ++i) {
      most_off = std::max(most_off,
                          std::abs(crossings[i].y - (mean.y + slope * (crossings[i].x - mean.x))));
      if (i > 0)
        biggest_jump =
            std::max(biggest_jump, std::abs(crossings[i].y - crossings[i - 1].y - slope));
    }
    EXPECT_LT(most_off, 1.5f);
    EXPECT_LT(biggest_jump, 1.2f);
  }
}

}  // namespace
