#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/shapes.hpp"
#include "tests/engine/render/headless_fixture.hpp"

namespace {

using namespace engine::render;

class HeadlessRenderTest : public test::HeadlessRender {};

TEST_F(HeadlessRenderTest, WithoutCamerasTheImageIsBlack) {
  test::Pixels pixels = render(RenderFrame{}, "no_camera");
  for (std::uint32_t y = 0; y < kSize; y += 7) {
    for (std::uint32_t x = 0; x < kSize; x += 7)
      EXPECT_EQ(pixels.at(x, y), glm::ivec4(0, 0, 0, 255));
  }
}

TEST_F(HeadlessRenderTest, LitCubeIsBrightOnTheLightsSideAndDarkOnTheOther) {
  RenderFrame frame;
  frame.cameras.push_back(camera_at({0.0f, 0.0f, 4.0f}));
  // Turned 45 degrees so the camera sees the +X face on the right and the +Z face on the left.
  glm::mat4 turned = glm::rotate(glm::mat4(1.0f), glm::radians(45.0f), glm::vec3(0, 1, 0));
  frame.meshes.push_back(
      {meshes.add(cuboid(glm::vec3(1.5f))), materials.add(StandardMaterial{}), turned, {}});
  frame.ambient.brightness = 0.0f;
  frame.directional_lights.push_back({DirectionalLight{}, glm::vec3(-1.0f, 0.0f, 0.0f)});
  test::Pixels pixels = render(frame, "lit_cube");
  EXPECT_GT(pixels.brightness(40, 32), 100.0f);          // right face, turned towards the light
  EXPECT_LT(pixels.brightness(24, 32), 5.0f);            // left face, turned away
  EXPECT_EQ(pixels.at(2, 2), glm::ivec4(0, 0, 0, 255));  // background
}

// A camera 2 m in front of a full-view rectangle, with tone mapping off so colours come through as
// given.
RenderFrame flat_view() {
  RenderFrame frame;
  frame.cameras.push_back(test::HeadlessRender::camera_at({0.0f, 0.0f, 2.0f}));
  frame.cameras.back().camera.tonemapping = Tonemapping::None;
  return frame;
}

StandardMaterial unlit(glm::vec4 color) {
  StandardMaterial material;
  material.base_color = color;
  material.unlit = true;
  return material;
}

glm::mat4 at_z(float z) {
  return glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, z));
}

// A white floor seen from above, lit by one light at a time: the light reaches the middle and its
// cone or range stops it short of the corner.
TEST_F(HeadlessRenderTest, EachLightKindLightsWhereItReaches) {
  struct Case {
    const char* name;
    RenderFrame lights;
    bool corner_lit;
  };
  PointLight near_bulb;
  near_bulb.range = 1.5f;
  SpotLight narrow;
  narrow.outer_angle = 0.15f;
  RenderFrame point, spot, sun;
  point.point_lights.push_back({near_bulb, glm::vec3(0.0f, 0.5f, 0.0f)});
  spot.spot_lights.push_back({narrow, glm::vec3(0.0f, 2.0f, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f)});
  DirectionalLight noon;
  noon.illuminance = 2000.0f;
  sun.directional_lights.push_back({noon, glm::normalize(glm::vec3(0.2f, -1.0f, 0.1f))});
  const Case cases[] = {{"point", point, false}, {"spot", spot, false}, {"directional", sun, true}};
  MeshHandle floor = meshes.add(plane({6.0f, 6.0f}));
  StandardMaterialHandle white = materials.add(StandardMaterial{});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderFrame frame = c.lights;
    frame.ambient.brightness = 0.0f;
    frame.cameras.push_back(camera_at({0.0f, 4.0f, 0.001f}));
    frame.meshes.push_back({floor, white, glm::mat4(1.0f), {}});
    test::Pixels pixels = render(frame, std::string("light_") + c.name);
    EXPECT_GT(pixels.brightness(32, 32), 60.0f);
    if (c.corner_lit) {
      EXPECT_GT(pixels.brightness(6, 6), 60.0f);
    } else {
      EXPECT_LT(pixels.brightness(6, 6), 3.0f);
    }
  }
}

TEST_F(HeadlessRenderTest, BlendedQuadMixesWithWhatIsBehind) {
  RenderFrame frame = flat_view();
  MeshHandle quad = meshes.add(rectangle(glm::vec2(4.0f)));
  StandardMaterial blue = unlit({0.0f, 0.0f, 1.0f, 0.5f});
  blue.alpha_mode = AlphaMode::blend();
  // The blended quad is listed first: drawing order must come from depth, not from the list.
  frame.meshes.push_back({quad, materials.add(blue), at_z(0.5f), {}});
  frame.meshes.push_back({quad, materials.add(unlit({1.0f, 0.0f, 0.0f, 1.0f})), at_z(0.0f), {}});
  test::Pixels pixels = render(frame, "blended_quad");
  // Half of linear red and half of linear blue: 0.5 encodes to 188 in sRGB.
  glm::ivec4 mixed = pixels.at(32, 32);
  EXPECT_NEAR(mixed.r, 188, 2);
  EXPECT_EQ(mixed.g, 0);
  EXPECT_NEAR(mixed.b, 188, 2);
}

TEST_F(HeadlessRenderTest, MaskedAlphaCutsFragmentsBelowTheThreshold) {
  RenderFrame frame = flat_view();
  StandardMaterial faint = unlit({1.0f, 1.0f, 1.0f, 0.3f});
  faint.alpha_mode = AlphaMode::mask(0.5f);
  StandardMaterial solid = faint;
  solid.base_color.a = 0.7f;
  frame.meshes.push_back({meshes.add(rectangle(glm::vec2(1.0f))),
                          materials.add(faint),
                          glm::translate(glm::mat4(1.0f), glm::vec3(-0.6f, 0.0f, 0.0f)),
                          {}});
  frame.meshes.push_back({meshes.add(rectangle(glm::vec2(1.0f))),
                          materials.add(solid),
                          glm::translate(glm::mat4(1.0f), glm::vec3(0.6f, 0.0f, 0.0f)),
                          {}});
  test::Pixels pixels = render(frame, "masked_quads");
  EXPECT_EQ(pixels.at(16, 32), glm::ivec4(0, 0, 0, 255));
  EXPECT_EQ(pixels.at(48, 32), glm::ivec4(255, 255, 255, 255));
}

// 2x2 texels: red, green / blue, white; nearest filtering keeps the quadrants crisp.
Image crisp_checker() {
  Image checker;
  checker.width = 2;
  checker.height = 2;
  checker.pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  checker.sampler.mag_filter = checker.sampler.min_filter = FilterMode::Nearest;
  return checker;
}

TEST_F(HeadlessRenderTest, TexturedPlaneShowsItsTexture) {
  StandardMaterial material = unlit(glm::vec4(1.0f));
  material.base_color_texture = images.add(crisp_checker());
  RenderFrame frame = flat_view();
  frame.meshes.push_back(
      {meshes.add(rectangle(glm::vec2(4.0f))), materials.add(material), glm::mat4(1.0f), {}});
  test::Pixels pixels = render(frame, "textured_plane");
  EXPECT_EQ(pixels.at(16, 16), glm::ivec4(255, 0, 0, 255));
  EXPECT_EQ(pixels.at(48, 16), glm::ivec4(0, 255, 0, 255));
  EXPECT_EQ(pixels.at(16, 48), glm::ivec4(0, 0, 255, 255));
  EXPECT_EQ(pixels.at(48, 48), glm::ivec4(255, 255, 255, 255));
}

TEST_F(HeadlessRenderTest, ANewSamplerReachesTheNextFrameAndKeepsTheUpload) {
  const Image checker = crisp_checker();
  ImageHandle texture = images.add(checker);
  StandardMaterial material = unlit(glm::vec4(1.0f));
  material.base_color_texture = texture;
  RenderFrame frame = flat_view();
  frame.meshes.push_back(
      {meshes.add(rectangle(glm::vec2(4.0f))), materials.add(material), glm::mat4(1.0f), {}});
  EXPECT_EQ(render(frame, "sampler_nearest").at(8, 8), glm::ivec4(255, 0, 0, 255));

  // The red texel turns black unseen: only a renderer that uploaded the pixels again shows it.
  images.get_mut_untracked(texture)->pixels[0] = 0;
  ImageSampler smooth = checker.sampler;
  smooth.mag_filter = smooth.min_filter = FilterMode::Linear;
  ASSERT_TRUE(set_image_sampler(images, texture, smooth));
  // Mostly red still, now blended with its neighbours (red would be near 55 from a new upload).
  const glm::ivec4 blended = render(frame, "sampler_linear").at(8, 8);
  EXPECT_GT(blended.r, 200);
  EXPECT_GT(blended.g, 100);
  EXPECT_GT(blended.b, 100);
}

TEST_F(HeadlessRenderTest, UnlitMaterialIgnoresLights) {
  RenderFrame frame = flat_view();
  frame.meshes.push_back({meshes.add(rectangle(glm::vec2(4.0f))),
                          materials.add(unlit({0.2f, 0.4f, 0.6f, 1.0f})),
                          glm::mat4(1.0f),
                          {}});
  glm::ivec4 dark = render(frame, "unlit_dark").at(32, 32);
  frame.point_lights.push_back({PointLight{}, glm::vec3(0.0f, 0.0f, 1.0f)});
  frame.directional_lights.push_back({DirectionalLight{}, glm::vec3(0.0f, 0.0f, -1.0f)});
  frame.ambient.brightness = 5000.0f;
  glm::ivec4 lit = render(frame, "unlit_lit").at(32, 32);
  EXPECT_EQ(dark, lit);
  EXPECT_NEAR(lit.g, 170, 2);  // linear 0.4 in sRGB
}

TEST_F(HeadlessRenderTest, UvTransformRepeatsTheTexture) {
  // One red and one green texel side by side; halving the UV scale shows the red half across the
  // view.
  Image stripes;
  stripes.width = 2;
  stripes.height = 1;
  stripes.pixels = {255, 0, 0, 255, 0, 255, 0, 255};
  stripes.sampler.mag_filter = stripes.sampler.min_filter = FilterMode::Nearest;
  StandardMaterial material = unlit(glm::vec4(1.0f));
  material.base_color_texture = images.add(stripes);
  material.uv_transform = glm::mat3(glm::vec3(0.5f, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1));
  RenderFrame frame = flat_view();
  frame.meshes.push_back(
      {meshes.add(rectangle(glm::vec2(4.0f))), materials.add(material), glm::mat4(1.0f), {}});
  test::Pixels pixels = render(frame, "uv_transform");
  EXPECT_EQ(pixels.at(12, 32), glm::ivec4(255, 0, 0, 255));
  EXPECT_EQ(pixels.at(52, 32), glm::ivec4(255, 0, 0, 255));
}

TEST_F(HeadlessRenderTest, NormalMapTurnsTheSurfaceTowardsTheLight) {
  // A wall facing the camera, lit from the right at a grazing angle. A normal map whose normals
  // lean towards +u (right on the wall) must brighten it; leaning towards -u must darken it.
  auto normal_map = [&](std::uint8_t x) {
    Image image;
    image.width = image.height = 1;
    image.format = ImageFormat::Rgba8Unorm;
    image.pixels = {x, 128, 200, 255};
    return images.add(image);
  };
  RenderFrame frame = flat_view();
  frame.ambient.brightness = 0.0f;
  frame.directional_lights.push_back(
      {DirectionalLight{}, glm::normalize(glm::vec3(-1.0f, 0.0f, -0.2f))});
  MeshHandle wall = meshes.add(rectangle(glm::vec2(4.0f)));
  auto brightness_with = [&](std::optional<ImageHandle> map, const char* name) {
    StandardMaterial material;
    material.normal_map_texture = map;
    frame.meshes = {{wall, materials.add(material), glm::mat4(1.0f), {}}};
    return render(frame, name).brightness(32, 32);
  };
  float flat = brightness_with(std::nullopt, "normal_flat");
  EXPECT_GT(brightness_with(normal_map(230), "normal_right"), flat + 20.0f);
  EXPECT_LT(brightness_with(normal_map(26), "normal_left"), flat - 20.0f);
}

TEST_F(HeadlessRenderTest, EmissiveShinesWithoutLights) {
  StandardMaterial glowing;
  glowing.base_color = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  glowing.emissive = glm::vec4(0.0f, 2000.0f, 0.0f, 1.0f);  // scaled by the default exposure
  RenderFrame frame = flat_view();
  frame.ambient.brightness = 0.0f;
  frame.meshes.push_back(
      {meshes.add(rectangle(glm::vec2(4.0f))), materials.add(glowing), glm::mat4(1.0f), {}});
  glm::ivec4 pixel = render(frame, "emissive").at(32, 32);
  EXPECT_GT(pixel.g, 200);
  EXPECT_EQ(pixel.r, 0);
}

TEST_F(HeadlessRenderTest, EditedMaterialShowsOnTheNextFrame) {
  RenderFrame frame = flat_view();
  StandardMaterialHandle material = materials.add(unlit({1.0f, 0.0f, 0.0f, 1.0f}));
  frame.meshes.push_back({meshes.add(rectangle(glm::vec2(4.0f))), material, glm::mat4(1.0f), {}});
  EXPECT_EQ(render(frame, "edit_before").at(32, 32), glm::ivec4(255, 0, 0, 255));
  materials.get_mut(material)->base_color = {0.0f, 1.0f, 0.0f, 1.0f};
  EXPECT_EQ(render(frame, "edit_after").at(32, 32), glm::ivec4(0, 255, 0, 255));
}

TEST_F(HeadlessRenderTest, CameraSeesOnlyItsRenderLayers) {
  RenderFrame frame = flat_view();
  frame.meshes.push_back({meshes.add(rectangle(glm::vec2(4.0f))),
                          materials.add(unlit(glm::vec4(1.0f))), glm::mat4(1.0f),
                          RenderLayers::layer(2)});
  EXPECT_EQ(render(frame, "layer_hidden").at(32, 32), glm::ivec4(0, 0, 0, 255));
  frame.cameras[0].layers = RenderLayers::layer(0).with(2);
  EXPECT_EQ(render(frame, "layer_seen").at(32, 32), glm::ivec4(255, 255, 255, 255));
}

TEST_F(HeadlessRenderTest, RenderToTextureThenSampling) {
  ImageHandle target = images.add(Image::render_target_of(32, 32));
  RenderFrame frame = flat_view();
  // The first camera draws a green quad on layer 1 into the image...
  CameraView offscreen = frame.cameras[0];
  offscreen.camera.order = -1;
  offscreen.camera.target = RenderTarget::to_image(target);
  offscreen.camera.clear_color = ClearColor::of({0.0f, 0.0f, 1.0f, 1.0f});
  offscreen.layers = RenderLayers::layer(1);
  frame.cameras.push_back(offscreen);
  StandardMaterial small_green = unlit({0.0f, 1.0f, 0.0f, 1.0f});
  frame.meshes.push_back({meshes.add(rectangle(glm::vec2(0.4f))), materials.add(small_green),
                          glm::mat4(1.0f), RenderLayers::layer(1)});
  // ...and the window camera shows that image on a full-view quad.
  StandardMaterial screen = unlit(glm::vec4(1.0f));
  screen.base_color_texture = target;
  frame.meshes.push_back(
      {meshes.add(rectangle(glm::vec2(4.0f))), materials.add(screen), glm::mat4(1.0f), {}});
  test::Pixels pixels = render(frame, "render_to_texture");
  EXPECT_EQ(pixels.at(32, 32), glm::ivec4(0, 255, 0, 255));
  EXPECT_EQ(pixels.at(4, 4), glm::ivec4(0, 0, 255, 255));
  // Once the image is gone its camera draws nothing and the quad falls back to plain white.
  images.remove(target);
  EXPECT_EQ(render(frame, "render_target_removed").at(32, 32), glm::ivec4(255, 255, 255, 255));
}

TEST_F(HeadlessRenderTest, TwoDimensionalListDrawsOverTheScene) {
  Draw2dList list;
  RoundedRect panel;
  panel.rect = {{8.0f, 8.0f}, {56.0f, 56.0f}};
  panel.color = {1.0f, 0.0f, 0.0f, 1.0f};
  panel.radii = {12.0f, 12.0f, 12.0f, 12.0f};
  panel.border_widths = {4.0f, 4.0f, 4.0f, 4.0f};
  panel.border_colors = {glm::vec4(0, 1, 0, 1), glm::vec4(0, 1, 0, 1), glm::vec4(0, 1, 0, 1),
                         glm::vec4(0, 1, 0, 1)};
  list.push(panel);
  list.push(PushClip{{{0.0f, 0.0f}, {32.0f, 64.0f}}});
  list.push(RoundedRect{{{20.0f, 28.0f}, {44.0f, 36.0f}}, {0.0f, 0.0f, 1.0f, 1.0f}});
  list.push(PopClip{});
  RenderFrame frame;
  frame.draw2d = &list;
  test::Pixels pixels = render(frame, "draw2d_panel");
  EXPECT_EQ(pixels.at(40, 20), glm::ivec4(255, 0, 0, 255));  // fill
  EXPECT_EQ(pixels.at(32, 9), glm::ivec4(0, 255, 0, 255));   // top border
  EXPECT_EQ(pixels.at(9, 9), glm::ivec4(0, 0, 0, 255));      // cut away by the rounded corner
  EXPECT_EQ(pixels.at(24, 32), glm::ivec4(0, 0, 255, 255));  // inside the clip
  EXPECT_EQ(pixels.at(40, 32), glm::ivec4(255, 0, 0, 255));  // clipped away
}

// Gizmo lines come through in their own colours; a depth-tested group hides behind nearer
// surfaces, an overlay group does not, and each draws only for cameras sharing its layer.
TEST_F(HeadlessRenderTest, GizmoLinesDrawWhereTheirGroupAllows) {
  RenderFrame frame = flat_view();
  frame.meshes.push_back({meshes.add(rectangle(glm::vec2(4.0f))),
                          materials.add(unlit({0.2f, 0.2f, 0.2f, 1.0f})),
                          glm::mat4(1.0f),
                          {}});
  GizmoBuffer in_front, behind, over, other_layer;
  in_front.line({-2.0f, 0.5f, 0.5f}, {2.0f, 0.5f, 0.5f}, {0.0f, 1.0f, 0.0f, 1.0f});
  behind.line({-2.0f, 0.0f, -0.5f}, {2.0f, 0.0f, -0.5f}, {1.0f, 0.0f, 0.0f, 1.0f});
  over.line({-2.0f, -0.5f, -0.5f}, {2.0f, -0.5f, -0.5f}, {0.0f, 0.0f, 1.0f, 1.0f});
  other_layer.sphere({0.0f, 0.0f, 0.5f}, 0.3f, {1.0f, 1.0f, 0.0f, 1.0f});
  GizmoConfig overlay;
  overlay.depth_test = false;
  GizmoConfig preview;
  preview.layers = RenderLayers::layer(1);
  frame.gizmos = {{{}, &in_front.vertices()},
                  {{}, &behind.vertices()},
                  {overlay, &over.vertices()},
                  {preview, &other_layer.vertices()}};
  test::Pixels pixels = render(frame, "gizmos");
  // The strongest value of a channel in column 40 near the row that shows world height `y` at
  // `z` (the camera looks from z = 2 with a 45 degree field of view).
  auto shows = [&](float y, float z, glm::ivec4 color) {
    float row = 32.0f - y / ((2.0f - z) * std::tan(glm::radians(22.5f))) * 32.0f;
    for (int r = static_cast<int>(row) - 2; r <= static_cast<int>(row) + 2; ++r) {
      if (pixels.at(40, static_cast<std::uint32_t>(r)) == color) return true;
    }
    return false;
  };
  EXPECT_TRUE(shows(0.5f, 0.5f, {0, 255, 0, 255}));    // green, in front of the grey quad
  EXPECT_FALSE(shows(0.0f, -0.5f, {255, 0, 0, 255}));  // red, behind it
  EXPECT_TRUE(shows(-0.5f, -0.5f, {0, 0, 255, 255}));  // blue, behind it but drawn over
  for (std::uint32_t y = 0; y < kSize; ++y) {
    for (std::uint32_t x = 0; x < kSize; ++x) {
      glm::ivec4 p = pixels.at(x, y);
      EXPECT_FALSE(p.r > 200 && p.g > 200 && p.b < 60) << x << "," << y;  // no yellow sphere
    }
  }
}

}  // namespace
