// The menu's shaders drawn on the software GPU and compared with the shading they are meant to
// compute, worked out here on the CPU.

#include <cmath>

#include <glm/glm.hpp>

#include "engine/render/material2d.hpp"
#include "engine/render/shapes.hpp"
#include "src/bin/client/ui/main_menu/menu_materials.hpp"
#include "src/bin/client/ui/main_menu/shader_code.hpp"
#include "tests/engine/render/headless_fixture.hpp"

namespace {

using namespace engine::render;
using client::ui::main_menu::AuroraMaterial;
using client::ui::main_menu::ProgressBarGradientMaterial;
namespace shader_code = client::ui::main_menu::shader_code;

// Two-dimensional simplex noise as the aurora is specified: permutation polynomial mod 289
// (a remainder that truncates), 41 gradients on a line, corner weights (0.5 - d^2)^4.
glm::vec3 mod289(glm::vec3 x) {
  // The result keeps the sign of x: 290 gives 1 and -1 gives -1, where a remainder by floor would
  // give 288.
  return x - 289.0f * glm::trunc(x / 289.0f);
}
// Floats hold the product exactly for the values simplex passes: with non-negative cells the
// largest is 288 + 288 + 1 = 577, and 577 * 19619 = 11,320,163 is below 2^24.
glm::vec3 permute(glm::vec3 x) {
  return mod289((x * 34.0f + 1.0f) * x);
}

float simplex(glm::vec2 v) {
  // cx is (3 - sqrt 3) / 6, cy is (sqrt 3 - 1) / 2, cz is 2 * cx - 1 and cw is 1 / 41. cy skews
  // the triangle grid into unit squares to find the cell; cx undoes the skew.
  const float cx = 0.211324865405187f, cy = 0.366025403784439f, cz = -0.577350269189626f,
              cw = 0.024390243902439f;
  glm::vec2 i = glm::floor(v + (v.x + v.y) * cy);
  const glm::vec2 x0 = v - i + (i.x + i.y) * cx;
  // The larger offset picks the triangle within the cell; a tie takes the one through (0, 1).
  const glm::vec2 i1 = x0.x > x0.y ? glm::vec2(1, 0) : glm::vec2(0, 1);
  const glm::vec2 x1 = x0 + cx - i1;
  const glm::vec2 x2 = x0 + cz;
  i = i - 289.0f * glm::trunc(i / 289.0f);
  const glm::vec3 p = permute(permute(i.y + glm::vec3(0, i1.y, 1)) + i.x + glm::vec3(0, i1.x, 1));
  // A corner further off than sqrt(0.5) must drop out here: the even power below would turn its
  // negative weight into a positive one.
  glm::vec3 m =
      glm::max(0.5f - glm::vec3(glm::dot(x0, x0), glm::dot(x1, x1), glm::dot(x2, x2)), 0.0f);
  m = m * m * m * m;
  const glm::vec3 x = 2.0f * glm::fract(p * cw) - 1.0f;
  const glm::vec3 h = glm::abs(x) - 0.5f;
  const glm::vec3 a0 = x - glm::floor(x + 0.5f);
  // Scales the weights by a linear approximation of 1 / sqrt(r) around r = 0.7, in place of
  // normalising each gradient.
  m *= 1.79284291400159f - 0.85373472095314f * (a0 * a0 + h * h);
  const glm::vec3 g(a0.x * x0.x + h.x * x0.y, a0.y * x1.x + h.y * x1.y, a0.z * x2.x + h.z * x2.y);
  return 130.0f * glm::dot(m, g);
}

glm::vec3 aurora_colour(const AuroraMaterial& a, float u, float v) {
  const glm::vec3 bg = glm::mix(a.bg_color_top, a.bg_color_bottom, v);
  const glm::vec3 ramp = u < 0.5f ? glm::mix(a.color_stop_0, a.color_stop_1, u / 0.5f)
                                  : glm::mix(a.color_stop_1, a.color_stop_2, (u - 0.5f) / 0.5f);
  // v has no part in the noise, so all pixels of a column share one n and the band's edge is a
  // curve over u.
  const float n = simplex({u * 2.0f + a.time * 0.1f, a.time * 0.25f});
  const float height = (1.0f - v) * 2.0f - std::exp(n * 0.5f * a.amplitude) + 0.2f;
  const float intensity = 0.6f * height;
  // With n = 0 the fade is half done where intensity is 0.2: height is then 1/3, which is v =
  // 0.433.
  const float alpha = glm::smoothstep(0.2f - a.blend * 0.5f, 0.2f + a.blend * 0.5f, intensity);
  return glm::mix(bg, intensity * ramp, alpha);
}

// A linear channel as the 8-bit sRGB value the target stores.
int srgb_byte(float linear) {
  // Without the clamp a negative channel would stay negative and one above 1 would pass 255, which
  // no stored byte can match.
  linear = glm::clamp(linear, 0.0f, 1.0f);
  const float s =
      linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
  return static_cast<int>(std::lround(s * 255.0f));
}

void expect_colour(glm::ivec4 pixel, glm::vec4 linear, int x, int y) {
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(pixel[c], srgb_byte(linear[c]), 2) << "pixel " << x << "," << y << " channel " << c;
}

class MenuShaders : public test::HeadlessRender {
 protected:
  RenderAssets all_assets() { return {&meshes, &materials, &images, &materials_2d, &shaders}; }
  Assets<Material2d> materials_2d;
  FragmentShaders shaders;
};

TEST_F(MenuShaders, TheAuroraShadesLikeItsFormula) {
  AuroraMaterial aurora;
  aurora.time = 37.3f;  // some way into the menu, where the noise has moved
  aurora.resolution = {64.0f, 64.0f};
  const UiShaderId shader = shaders.add(shader_code::words(shader_code::aurora_frag));
  RenderFrame frame;
  frame.cameras_2d.push_back({Camera2d{}, glm::mat4(1.0f), {}});
  frame.meshes_2d.push_back({meshes.add(rectangle({64.0f, 64.0f})),
                             materials_2d.add({shader, aurora.uniforms(), {}}),
                             glm::mat4(1.0f),
                             {}});
  const test::Pixels pixels = render(frame, "menu_aurora", all_assets());
  // Steps of 9 and 7 both end on 63, so the 80 pixels compared include all four edges.
  for (int y = 0; y < 64; y += 9) {
    for (int x = 0; x < 64; x += 7) {
      const float u = (static_cast<float>(x) + 0.5f) / 64.0f;
      const float v = (static_cast<float>(y) + 0.5f) / 64.0f;
      expect_colour(pixels.at(x, y), glm::vec4(aurora_colour(aurora, u, v), 1.0f), x, y);
    }
  }
}

TEST_F(MenuShaders, TheLoadingBarFillRunsFromTheTopColourToTheBottomOne) {
  const auto bar = ProgressBarGradientMaterial::from_base_srgb({0.039f, 0.518f, 1.0f});
  const UiShaderId shader =
      shaders.add(shader_code::words(shader_code::progress_bar_gradient_frag));
  Draw2dList list;
  list.push(MaterialQuad{{{0.0f, 0.0f}, {64.0f, 64.0f}}, shader, bar.uniforms(), {}, {}});
  RenderFrame frame;
  // The frame holds only the list's address, so the list has to live until render returns.
  frame.draw2d = &list;
  const test::Pixels pixels = render(frame, "menu_progress_bar", all_assets());
  // The rows sample v at 0.008, 0.508 and 0.992; the two columns must agree, as the gradient runs
  // only downwards.
  for (int y : {0, 32, 63}) {
    const float v = (static_cast<float>(y) + 0.5f) / 64.0f;
    for (int x : {0, 63})
      expect_colour(pixels.at(x, y), glm::mix(bar.color_top, bar.color_bottom, v), x, y);
  }
}

}  // namespace
