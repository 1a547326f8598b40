/*
 * Checks how player models are measured, where nametags appear and which way models face, without
 * drawing anything. The measuring test feeds GLB bytes straight to the function, while the other
 * tests share a small app holding one camera, one window size and the four view systems. They
 * spawn players, labels and models by hand, run a frame or two and read the resulting components
 * back. Expected screen positions follow from the camera and window set up in that app, so
 * changing either means recomputing them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <glm/gtc/constants.hpp>

#include "engine/render/camera.hpp"
#include "engine/render/visibility.hpp"
#include "engine/transform/transform.hpp"
#include "engine/transform/yaw_pitch_roll.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/gameplay/player.hpp"
#include "src/bin/client/gameplay/player_model.hpp"
#include "src/bin/client/gameplay/player_views.hpp"
#include "src/models/models.hpp"
#include "src/protocol/ids.hpp"
#include "tests/support/fixtures/glb_builder.hpp"
#include "tests/support/harness/harness.hpp"

namespace {

namespace player = client::gameplay::player;
namespace protocol = quarvel::protocol;
using engine::Entity;
using engine::render::Visibility;

// A GLB of one triangle with these corners.
std::vector<std::uint8_t> triangle_glb(std::vector<float> corners) {
  // Expects exactly nine floats: the JSON fixes the count at 3 and the length at 36 bytes (3
  // corners x 3 floats x 4 bytes). The accessor gives no min or max, so the bounds can only come
  // from the corners themselves.
  std::vector<std::uint8_t> bin;
  test::append_bytes(bin, corners);
  std::string json =
      R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
      R"("nodes":[{"mesh":0}],)"
      R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
      R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],)"
      R"("bufferViews":[{"buffer":0,"byteLength":36}],)"
      R"("buffers":[{"byteLength":36}]})";
  return test::make_glb(json, bin);
}

TEST(PlayerModelMeasure, HeightAndFeetComeFromTheBoundsAndAFlatModelIsUnreadable) {
  using client::gameplay::player_model::measure_player_model;
  // The bundled model is about one unit high with its origin halfway up, hence feet 0.5 below it.
  auto ours = measure_player_model(quarvel::models::techniker_glb);
  ASSERT_TRUE(ours.has_value());
  EXPECT_NEAR(ours->height, 1.0f, 0.01f);
  EXPECT_NEAR(ours->feet_offset, 0.5f, 0.01f);

  // The corners' y values run from -0.25 to 1.75: a height of 2, and feet 0.25 below the origin.
  auto tall = measure_player_model(triangle_glb({0, -0.25f, 0, 1, 1.75f, 0, 0, 0, 1}));
  ASSERT_TRUE(tall.has_value());
  EXPECT_FLOAT_EQ(tall->height, 2.0f);
  EXPECT_FLOAT_EQ(tall->feet_offset, 0.25f);
  EXPECT_FALSE(measure_player_model(triangle_glb({0, 0.5f, 0, 1, 0.5f, 0, 0, 0.5f, 1})))
      << "no height: a scale of 1.8 / 0";
  // Three bytes are too few even for a GLB header.
  EXPECT_FALSE(measure_player_model(std::vector<std::uint8_t>{1, 2, 3}));
}

// A main camera at the origin looking down -Z (90 degrees vertically) in an 800 x 400 window.
struct ViewApp : test::HeadlessApp {
  ViewApp() {
    engine::window::Window window;
    window.physical_width = 800;
    window.physical_height = 400;
    insert_resource(window);
    engine::render::Camera3d lens;
    // With a window twice as wide as high, the view at depth d reaches d up and down and 2d to
    // each side: 10 and 20 at the depth of 10 used below.
    lens.projection = engine::render::PerspectiveProjection{glm::half_pi<float>(), 0.1f, 500.0f};
    camera = world().spawn(client::MainCamera{}, lens, engine::Transform{});
    add_systems(engine::Update,
                engine::systems<player::sync_player_model_rotation,
                                player::sync_remote_player_model_rotation, player::update_nametags,
                                player::cleanup_orphaned_nametags>());
  }
  // A remote player standing at `at` with a 100 x 20 name label.
  std::pair<Entity, Entity> remote(glm::vec3 at) {
    Entity body = world().spawn(protocol::RemotePlayer{}, player::PlayerYaw{},
                                engine::Transform::from_translation(at));
    // The size is set by hand; half of it, 50 x 10, separates the label's centre from its left and
    // top.
    engine::ui::ComputedNode computed;
    computed.size = {100, 20};
    Entity tag =
        world().spawn(player::Nametag{body}, engine::ui::Node{}, computed, Visibility::Hidden);
    return {body, tag};
  }
  // The only main camera until a test spawns another.
  Entity camera;
};

TEST(Nametags, ShowOverTheHeadOnlyInFrontAndInsideTheWindow) {
  // The label's anchor is 2.1 above the player; players stand 2.1 below eye level here.
  struct Case {
    const char* name;
    glm::vec3 at;
    bool shown;
    glm::vec2 centre;
  };
  // Up and right: the anchor is at y = 2.9 + 2.1 = 5, so x is 400 + 5/20 * 400 = 500 and y is 200
  // - 5/10 * 200 = 100. At x = -19.9 the centre lands on pixel 2, at -20.1 on -2. A point straight
  // behind would project to the window's centre if its depth's sign were ignored.
  const std::vector<Case> cases = {
      {"straight ahead", {0, -2.1f, -10}, true, {400, 200}},
      {"up and right", {5, 2.9f, -10}, true, {500, 100}},
      {"just inside the left edge", {-19.9f, -2.1f, -10}, true, {2, 200}},
      {"just outside the left edge", {-20.1f, -2.1f, -10}, false, {}},
      {"straight behind", {0, -2.1f, 10}, false, {}},
      {"behind, beside the axis", {0.5f, -2.1f, 0.01f}, false, {}},
  };
  for (const Case& c : cases) {
    // A fresh app for each case, so that no label or player carries over.
    ViewApp app;
    auto [body, tag] = app.remote(c.at);
    app.update_frames(2);
    EXPECT_EQ(*app.world().get<Visibility>(tag) == Visibility::Visible, c.shown) << c.name;
    if (!c.shown) continue;
    const auto& node = *app.world().get<engine::ui::Node>(tag);
    EXPECT_NEAR(node.left.value, c.centre.x - 50, 1e-2f) << c.name;
    EXPECT_NEAR(node.top.value, c.centre.y - 10, 1e-2f) << c.name;
  }
}

TEST(Nametags, ALabelWhosePlayerIsGoneIsHiddenThenRemoved) {
  ViewApp app;
  auto [body, tag] = app.remote({0, -2.1f, -10});
  auto [stranger, stray] = app.remote({1, -2.1f, -10});
  // The entity itself lives on, so its label must go because the component is missing.
  app.world().remove<protocol::RemotePlayer>(stranger);  // no longer a player
  app.update_frames(2);
  EXPECT_EQ(*app.world().get<Visibility>(tag), Visibility::Visible);
  EXPECT_FALSE(app.world().is_alive(stray));

  // Here the whole entity goes, and a single update must be enough to remove the label.
  app.world().despawn(body);
  app.update();
  EXPECT_FALSE(app.world().is_alive(tag));
}

TEST(ModelRotation, ModelsFaceTheirPlayersYawTurnedHalfway) {
  ViewApp app;
  // The turn is read from the model's own transform, as a child of the player, not from the
  // player's.
  auto model_under = [&](Entity body) {
    Entity model = app.world().spawn(player::PlayerModelMarker{}, engine::Transform{});
    app.world().set_parent(model, body);
    return model;
  };
  Entity local = app.world().spawn(protocol::LocalPlayer{}, engine::Transform{});
  Entity local_model = model_under(local);
  auto [remote, tag] = app.remote({0, 0, -5});
  app.world().get_mut<player::PlayerYaw>(remote)->value = 0.5f;
  Entity remote_model = model_under(remote);
  app.world().get_mut<engine::Transform>(app.camera)->rotation =
      engine::from_yaw_pitch_roll(1.0f, -0.3f);
  app.update();
  auto yaw_of = [&](Entity e) {
    return engine::yaw_pitch_roll(app.world().get<engine::Transform>(e)->rotation).yaw;
  };
  // The yaw read back is wrapped to between -pi and pi: 1 + pi comes out as about -2.14. The local
  // model takes its yaw from the camera, whose pitch must not disturb it, and the remote one from
  // PlayerYaw.
  EXPECT_NEAR(yaw_of(local_model), 1.0f + glm::pi<float>() - 2 * glm::pi<float>(), 1e-5f);
  EXPECT_NEAR(yaw_of(remote_model), 0.5f + glm::pi<float>() - 2 * glm::pi<float>(), 1e-5f);

  // Two main cameras: the local model keeps its turn, remote models still follow.
  app.world().spawn(client::MainCamera{}, engine::render::Camera3d{}, engine::Transform{});
  // Following this camera would give 2 - pi, about -1.14, so an unchanged -2.14 shows that the
  // local model was left alone.
  app.world().get_mut<engine::Transform>(app.camera)->rotation = engine::from_yaw_pitch_roll(2, 0);
  app.world().get_mut<player::PlayerYaw>(remote)->value = -0.5f;
  app.update();
  EXPECT_NEAR(yaw_of(local_model), 1.0f + glm::pi<float>() - 2 * glm::pi<float>(), 1e-5f);
  // Already within the range at about 2.64, so nothing is subtracted this time.
  EXPECT_NEAR(yaw_of(remote_model), -0.5f + glm::pi<float>(), 1e-5f);
}

}  // namespace
