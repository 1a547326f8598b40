#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include "engine/render/camera.hpp"
#include "engine/render/render_plugin.hpp"
#include "tests/quarvel/world/world_fixture.hpp"

namespace {

using quarvel::protocol::GeometryShape;
using quarvel::protocol::LightDef;
using quarvel::protocol::StaticGeometryDef;
using quarvel::protocol::WorldGeometryDef;

constexpr std::uint32_t kWidth = 96;
constexpr std::uint32_t kHeight = 64;

struct Pixels {
  std::vector<std::uint8_t> rgba;
  glm::ivec3 at(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* p = &rgba[(y * kWidth + x) * 4];
    return {p[0], p[1], p[2]};
  }
};

StaticGeometryDef piece(std::string name, GeometryShape shape, std::array<float, 3> color) {
  StaticGeometryDef def;
  def.name = std::move(name);
  def.shape = shape;
  def.color = color;
  def.roughness = 0.8f;
  return def;
}

// A grey ground at 0 with a red 2 m box on it, under a sun from the upper left and the camera,
// seen from the front and above.
TEST(WorldRender, TheGroundAndABoxAppearLitByTheWorldsLights) {
  engine::render::use_software_driver_if_unset();
  test::WorldApp app(std::nullopt, engine::render::RenderSettings{kWidth, kHeight});
  StaticGeometryDef box =
      piece("Box", GeometryShape{GeometryShape::Box{{1, 1, 1}}}, {0.8f, 0.1f, 0.1f});
  box.position = {0, 1, 0};
  LightDef::Directional sun;
  sun.name = "Sun";
  // Turned so its forward (-Z) points down, to the right and away from the camera.
  glm::quat turn = engine::Transform{}.looking_at(glm::vec3(1, -2, -1)).rotation;
  sun.rotation = {turn.x, turn.y, turn.z, turn.w};
  sun.color = {1, 1, 1};
  sun.illuminance = 3000;
  app.spawn(WorldGeometryDef{
      {piece("Ground", GeometryShape{GeometryShape::GroundPlane{0}}, {0.5f, 0.5f, 0.5f}), box},
      {LightDef{sun}},
      {}});
  app.world().spawn(engine::render::Camera3d{},
                    engine::Transform::from_xyz(0, 4, 9).looking_at(glm::vec3(0, 1, 0)));
  app.world().insert_resource(engine::render::AmbientLight{glm::vec4(1), 0.0f});
  app.update_frames(1);

  auto read = app.world().resource<engine::render::RenderContext>().renderer->read_pixels();
  ASSERT_TRUE(read.has_value()) << read.error();
  Pixels pixels{std::move(*read)};
  if (const char* dir = std::getenv("QUARVEL_RENDER_SNAPSHOTS")) {
    std::filesystem::create_directories(dir);
    auto path = std::filesystem::path(dir) / "world_geometry.png";
    stbi_write_png(path.c_str(), kWidth, kHeight, 4, pixels.rgba.data(), kWidth * 4);
  }
  // The box's front face in the middle: red, lit (the sun comes from in front of it).
  glm::ivec3 front = pixels.at(kWidth / 2, kHeight / 2);
  EXPECT_GT(front.r, 80);
  EXPECT_GT(front.r, 3 * front.g);
  // The ground near the bottom edge: grey and lit.
  glm::ivec3 ground = pixels.at(10, kHeight - 4);
  EXPECT_GT(ground.r, 60);
  EXPECT_NEAR(ground.r, ground.g, 3);
  EXPECT_NEAR(ground.g, ground.b, 3);
  // Above the horizon there is nothing: black.
  EXPECT_EQ(pixels.at(kWidth / 2, 1), glm::ivec3(0, 0, 0));
}

}  // namespace
