// The physics gun's beam drawn on the software GPU: a thin glowing line from just in front of
// the camera (the picture's centre) to the held object, and nothing beyond either end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/gtc/matrix_inverse.hpp>

#include "engine/render/camera.hpp"
#include "engine/render/visibility.hpp"
#include "engine/transform/transform.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/gameplay/physgun_beam.hpp"
#include "src/bin/client/gameplay/physgun_state.hpp"
#include "src/bin/client/state.hpp"
#include "tests/client/game/game_driver.hpp"

namespace {

using test::GameDriver;

// Nothing but the held crate, below and to the right of the view, in the dark.
constexpr std::string_view kDark = R"(
0 welcome
0 geometry
0 object id=1 kind=box pos=3,0.2,-5
0 snapshot spawn=0,1.2575,0
0 joined
)";

TEST(PhysgunBeamRender, AThinGlowingLineFromThePicturesCentreToTheHeldObject) {
  GameDriver game(kDark, /*draw=*/true);
  game.world().resource_mut<client::GameSettings>()->exposure_mode = client::ExposureMode::Off;
  game.join();
  auto& world = game.world();
  world.resource_mut<client::CursorLocked>()->value = true;  // no pause menu over the picture
  ASSERT_TRUE(game.play_until([&] { return game.state().world_objects.contains({1}); }));
  // The beam ends inside the object: hidden here, so that the end shows. The crosshair, over
  // the beam's start, goes too.
  const engine::Entity crate = game.state().world_objects.at({1});
  world.commands().entity(crate).insert(engine::render::Visibility::Hidden);
  for (engine::Entity crosshair : game.all<client::gameplay::physgun::Crosshair>())
    world.commands().entity(crosshair).despawn_recursive();
  world.resource_mut<client::gameplay::physgun::PhysgunState>()->held_object =
      quarvel::protocol::WorldObjectId{1};
  game.frames(3);
  const auto image = game.screenshot("physgun_beam");
  ASSERT_EQ(image.size(), GameDriver::kWidth * GameDriver::kHeight * 4);

  // Where a world point lands in the picture.
  const engine::Entity camera = game.all<client::MainCamera>().at(0);
  const glm::mat4 view = glm::inverse(world.get<engine::GlobalTransform>(camera)->matrix);
  const float fov = std::get<engine::render::PerspectiveProjection>(
                        world.get<engine::render::Camera3d>(camera)->projection)
                        .fov;
  const float aspect = float(GameDriver::kWidth) / float(GameDriver::kHeight);
  auto on_screen = [&](glm::vec3 point) {
    const glm::vec3 c = glm::vec3(view * glm::vec4(point, 1.0f));
    const float x = c.x / -c.z / (std::tan(fov / 2) * aspect);
    const float y = c.y / -c.z / std::tan(fov / 2);
    return glm::vec2((x + 1) / 2 * GameDriver::kWidth, (1 - y) / 2 * GameDriver::kHeight);
  };
  const glm::vec3 eye = glm::vec3(world.get<engine::GlobalTransform>(camera)->matrix[3]);
  const glm::vec3 forward =
      -glm::normalize(glm::vec3(world.get<engine::GlobalTransform>(camera)->matrix[2]));
  const glm::vec2 s = on_screen(eye + 0.5f * forward);
  const glm::vec2 t = on_screen(world.get<engine::GlobalTransform>(crate)->translation());
  ASSERT_NEAR(s.x, GameDriver::kWidth / 2.0f, 0.5f);
  ASSERT_GT(glm::distance(s, t), 60.0f);

  // The brightest blue around a point, over a 3 x 3 patch: the far end is a pixel wide.
  auto blue = [&](glm::vec2 at) {
    int best = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = std::clamp(int(at.x) + dx, 0, int(GameDriver::kWidth) - 1);
        const int y = std::clamp(int(at.y) + dy, 0, int(GameDriver::kHeight) - 1);
        const std::uint8_t* p = &image[(y * GameDriver::kWidth + x) * 4];
        if (p[2] > p[0] + 30) best = std::max<int>(best, p[2]);
      }
    return best;
  };
  const glm::vec2 along = glm::normalize(t - s);
  const glm::vec2 across{-along.y, along.x};
  for (float f : {0.15f, 0.3f, 0.5f, 0.7f, 0.85f, 0.97f})
    EXPECT_GT(blue(s + f * (t - s)), 60) << "no beam at " << f << " of the way";
  // Nothing beyond the object, nor on the far side of the start, nor beside the far half.
  EXPECT_EQ(blue(t + 8.0f * along), 0);
  EXPECT_EQ(blue(s - 20.0f * along), 0);
  EXPECT_EQ(blue(s + 0.7f * (t - s) + 6.0f * across), 0);
  EXPECT_EQ(blue(s + 0.7f * (t - s) - 6.0f * across), 0);
  EXPECT_EQ(game.all<client::gameplay::physgun::PhysgunBeam>().size(), 1u);
}

}  // namespace
