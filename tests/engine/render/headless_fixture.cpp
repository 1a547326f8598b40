/*
 * Renders a frame off screen, reads its pixels back and returns them as a value that tests can
 * probe byte by byte. SetUp has to succeed first, because render dereferences the optional
 * renderer it fills. The shorter render overload passes the fixture's own collections to the
 * longer one. top_down and pixel_of belong together and must be given the same metres, or the
 * pixel found will not look at the wanted point.
 */
#include "tests/engine/render/headless_fixture.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <stb/stb_image_write.h>
#include <glm/gtc/matrix_transform.hpp>

namespace test {

glm::ivec4 Pixels::at(std::uint32_t x, std::uint32_t y) const {
  // Rows are tightly packed, four bytes a pixel: at width 64, pixel (2, 1) starts at byte (64 + 2)
  // * 4 = 264. There is no range check, so x and y must lie inside the image.
  const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

float Pixels::brightness(std::uint32_t x, std::uint32_t y) const {
  glm::ivec4 p = at(x, y);
  return static_cast<float>(p.r + p.g + p.b) / 3.0f;
}

glm::vec3 Pixels::linear(std::uint32_t x, std::uint32_t y) const {
  glm::ivec4 p = at(x, y);
  auto decode = [](int byte) {
    float c = static_cast<float>(byte) / 255.0f;
    // The sRGB curve is linear near black and a power above it. Byte 10 takes the first branch,
    // byte 11 the second; byte 188 decodes to about 0.5.
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
  };
  return {decode(p.r), decode(p.g), decode(p.b)};
}

void HeadlessRender::SetUp() {
  engine::render::use_software_driver_if_unset();
  auto created = engine::render::Renderer::create_headless(kSize, kSize);
  // A failed assertion returns from SetUp before the emplace, and GoogleTest then skips the test
  // body.
  ASSERT_TRUE(created.has_value()) << created.error();
  renderer.emplace(std::move(*created));
}

Pixels HeadlessRender::render(const engine::render::RenderFrame& frame,
                              const std::string& snapshot_name) {
  return render(frame, snapshot_name, assets());
}

Pixels HeadlessRender::render(const engine::render::RenderFrame& frame,
                              const std::string& snapshot_name,
                              const engine::render::RenderAssets& with_assets) {
  auto rendered = renderer->render(frame, with_assets);
  // EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(rendered.has_value()) << rendered.error();
  auto pixels = renderer->read_pixels();
  EXPECT_TRUE(pixels.has_value()) << pixels.error();
  Pixels result{renderer->width(), renderer->height(),
                pixels ? std::move(*pixels) : std::vector<std::uint8_t>{}};
  // After a failed read-back the buffer is filled with zeros, so later probes stay in range.
  if (result.rgba.size() != static_cast<std::size_t>(result.width) * result.height * 4) {
    result.rgba.assign(static_cast<std::size_t>(result.width) * result.height * 4, 0);
  }
  if (const char* dir = std::getenv("QUARVEL_RENDER_SNAPSHOTS")) {
    std::filesystem::create_directories(dir);
    std::string path = (std::filesystem::path(dir) / (snapshot_name + ".png")).string();
    stbi_write_png(path.c_str(), static_cast<int>(result.width), static_cast<int>(result.height), 4,
                   result.rgba.data(), static_cast<int>(result.width * 4));
  }
  return result;
}

engine::render::CameraView HeadlessRender::top_down(float metres) {
  engine::render::CameraView view;
  // lookAt maps world to view, hence the inverse. Up is -Z because +Y would be parallel to the
  // view direction; rows therefore grow with world z.
  view.world_from_view = glm::inverse(
      glm::lookAt(glm::vec3(0.0f, 50.0f, 0.0f), glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -1.0f)));
  view.camera.projection =
      engine::render::OrthographicProjection{metres / kSize, -1000.0f, 1000.0f};
  view.camera.tonemapping = engine::render::Tonemapping::None;
  return view;
}

glm::uvec2 HeadlessRender::pixel_of(float metres, float x, float z) {
  // Pixels per metre: for 8 metres the scale is 8, so x = 1, z = -2 gives pixel (40, 16). The
  // point must lie in view, since a negative float has no defined unsigned value.
  float scale = kSize / metres;
  return {static_cast<std::uint32_t>(x * scale + kSize / 2.0f),
          static_cast<std::uint32_t>(z * scale + kSize / 2.0f)};
}

engine::render::CameraView HeadlessRender::camera_at(glm::vec3 position) {
  engine::render::CameraView view;
  // With +Y as up, the position must not lie on the Y axis.
  view.world_from_view =
      glm::inverse(glm::lookAt(position, glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
  return view;
}

}  // namespace test
