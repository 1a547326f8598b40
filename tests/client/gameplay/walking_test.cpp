// Walking in the scripted server's world with W held and the view turned where to go: up the
// default world's stairs, and seen by another client through the server.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "engine/physics/character_controller.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/transform/transform.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/gameplay/player.hpp"
#include "tests/client/game/game_driver.hpp"
#include "tests/support/test_server/scenario.hpp"

namespace {

namespace protocol = quarvel::protocol;
using engine::Entity;
using engine::input::ButtonInput;
using engine::input::KeyCode;
using test::GameDriver;

// Standing on ground at height h, the player's origin is at h + kStandingHeight: half the
// capsule's height above it and a skin's width more.
constexpr float kStandingHeight = 1.2575f;

Entity local_player(GameDriver& game) {
  return game.all<protocol::LocalPlayer>().at(0);
}

glm::vec3 position(GameDriver& game, Entity entity) {
  return game.world().get<engine::Transform>(entity)->translation;
}

std::string text(glm::vec3 v) {
  return fmt::format("({}, {}, {})", v.x, v.y, v.z);
}

// Forward is -Z turned by the yaw.
float yaw_towards(glm::vec2 direction) {
  return std::atan2(-direction.x, -direction.y);
}

// How far the player goes once W goes up, from `speed`, overestimated: a frame before the key is
// seen, then ground friction takes off about 10 m/s each second.
float slide_distance(float speed) {
  return speed / 60.0f + speed * speed / (2.0f * 8.0f);
}

// Walks the local player of `game` to `target` (x, z): each frame it turns the view there and
// holds W while the player is farther than it would slide. True once the player stands still
// within 0.1 of it. The drivers `alongside` play a frame with each of its frames, after which
// `watch` runs.
bool walk_to(GameDriver& game, glm::vec2 target, std::initializer_list<GameDriver*> alongside = {},
             const std::function<void()>& watch = {}) {
  const Entity player = local_player(game);
  const Entity camera = game.all<client::MainCamera>().at(0);
  return game.play_until(
      [&] {
        if (watch) watch();
        const glm::vec3 at = position(game, player);
        const glm::vec3 velocity = game.world().get<engine::physics::LinearVelocity>(player)->value;
        const glm::vec2 way = target - glm::vec2(at.x, at.z);
        const float speed = glm::length(glm::vec2(velocity.x, velocity.z));
        auto keys = game.world().resource_mut<ButtonInput<KeyCode>>();
        if (glm::length(way) < 0.1f && speed < 1e-3f) {
          keys->release(KeyCode::KeyW);
          return true;
        }
        if (glm::length(way) > 0.05f) {
          game.world().get_mut<engine::Transform>(camera)->rotation =
              glm::angleAxis(yaw_towards(way), glm::vec3(0, 1, 0));
        }
        if (glm::length(way) > slide_distance(speed) + 0.05f)
          keys->press(KeyCode::KeyW);
        else
          keys->release(KeyCode::KeyW);
        return false;
      },
      alongside, std::chrono::seconds(30));
}

// Distance from `point` to the path through `points`, one segment after another.
float distance_to_path(glm::vec3 point, const std::vector<glm::vec3>& points) {
  float nearest = glm::distance(point, points.at(0));
  for (std::size_t i = 1; i < points.size(); ++i) {
    const glm::vec3 a = points[i - 1], b = points[i];
    const float length2 = glm::dot(b - a, b - a);
    const float t = length2 > 0 ? std::clamp(glm::dot(point - a, b - a) / length2, 0.0f, 1.0f) : 0;
    nearest = std::min(nearest, glm::distance(point, a + t * (b - a)));
  }
  return nearest;
}

TEST(Walking, OtherClientsSeeThePlayerGoWhereItWalksAndStandWhereItStops) {
  GameDriver ann(test::kFlatGroundGame);
  ann.join("Ann");
  GameDriver bob(ann, 43);
  bob.join("Bob");
  const protocol::PlayerId ann_id = *ann.state().local_player_id;
  const Entity ann_player = local_player(ann);
  auto seen_by_bob = [&]() -> std::optional<glm::vec3> {
    const auto found = bob.state().player_entities.find(ann_id);
    if (found == bob.state().player_entities.end()) return std::nullopt;
    return position(bob, found->second);
  };
  auto bob_sees_ann_where_she_stands = [&] {
    const auto seen = seen_by_bob();
    return seen && glm::distance(*seen, position(ann, ann_player)) < 1e-3f;
  };
  ASSERT_TRUE(ann.play_until(bob_sees_ann_where_she_stands, {&bob}));

  // Ann walks a corner; every place Bob sees her in lies on her way, and he sees her all along
  // it, not only once she has arrived.
  std::vector<glm::vec3> path{position(ann, ann_player)};
  std::vector<glm::vec3> seen;
  auto watch = [&] {
    path.push_back(position(ann, ann_player));
    if (const auto view = seen_by_bob(); view && view != seen.back()) seen.push_back(*view);
  };
  seen.push_back(*seen_by_bob());
  ASSERT_TRUE(walk_to(ann, {-4, 0}, {&bob}, watch)) << text(position(ann, ann_player));
  ASSERT_TRUE(walk_to(ann, {-4, 5}, {&bob}, watch)) << text(position(ann, ann_player));
  ASSERT_TRUE(ann.play_until(bob_sees_ann_where_she_stands, {&bob}))
      << text(seen_by_bob().value_or(glm::vec3(NAN))) << " seen, at "
      << text(position(ann, ann_player));
  watch();

  const glm::vec3 stands = position(ann, ann_player);
  EXPECT_LT(glm::distance(stands, glm::vec3(-4, kStandingHeight, 5)), 0.11f);
  EXPECT_LT(glm::distance(seen.back(), stands), 1e-3f);
  for (const glm::vec3& view : seen)
    EXPECT_LT(distance_to_path(view, path), 1e-3f) << text(view) << " is off her way";
  // Sixty updates a second at up to 10 m/s: one place every 17 cm or less of the 9 m, though
  // a busy machine may bring a few at once.
  EXPECT_GT(seen.size(), 10u);
  // Ann turns her view; Bob sees her body turn and her look pitch.
  ann.world().get_mut<engine::Transform>(ann.all<client::MainCamera>().at(0))->rotation =
      glm::angleAxis(2.0f, glm::vec3(0, 1, 0)) * glm::angleAxis(-0.3f, glm::vec3(1, 0, 0));
  const Entity ann_seen = bob.state().player_entities.at(ann_id);
  EXPECT_TRUE(ann.play_until(
      [&] {
        return std::abs(bob.world().get<client::gameplay::player::PlayerYaw>(ann_seen)->value -
                        2.0f) < 1e-5f &&
               std::abs(
                   bob.world().get<client::gameplay::player::PlayerLookPitch>(ann_seen)->value +
                   0.3f) < 1e-5f;
      },
      {&bob}));
  EXPECT_LT(glm::distance(position(bob, ann_seen), stands), 1e-3f);
}

// A unit crate the server scales: it blocks the player and rays where it is drawn, and follows
// a later change of its scale.
TEST(Walking, AScaledCrateIsSolidAtItsDrawnSize) {
  GameDriver game(R"(
0 welcome
0 piece name=Ground shape=plane
0 geometry
0 object id=1 kind=box pos=0,1,-5 scale=2
0 snapshot spawn=0,1.2575,0
0 joined
3 delta object=1 scale=3
)");
  game.join();
  const Entity player = local_player(game);
  const auto& physics = game.world().resource<engine::physics::PhysicsWorld>();
  // Drawn 2 m wide, its near face is at z = -4.
  std::optional<engine::physics::CastHit> face;
  ASSERT_TRUE(game.play_until([&] {
    face = physics.cast_ray({0, 1, 5}, {0, 0, -1}, 20, false,
                            engine::physics::QueryFilter{}.exclude(player));
    return face.has_value();
  }));
  EXPECT_NEAR(face->point.z, -4.0f, 1e-4f);

  // Walking towards -Z into it, the player stops a capsule radius and a skin before that face.
  game.world().get_mut<engine::Transform>(game.all<client::MainCamera>().at(0))->rotation =
      glm::quat(1, 0, 0, 0);
  game.world().resource_mut<ButtonInput<KeyCode>>()->press(KeyCode::KeyW);
  game.frames(60);
  game.world().resource_mut<ButtonInput<KeyCode>>()->release(KeyCode::KeyW);
  EXPECT_NEAR(position(game, player).z, -4.0f + 0.35f + 0.0075f, 0.01f)
      << text(position(game, player));

  // Scaled to 3, its top is 1.5 m above its centre.
  ASSERT_TRUE(game.play_until([&] {
    const auto top = physics.cast_ray({0, 10, -5}, {0, -1, 0}, 20, false);
    return top && std::abs(top->point.y - 2.5f) < 1e-4f;
  }));
}

TEST(Walking, UpTheStairsOfTheDefaultWorldToTheLanding) {
  GameDriver game(test::scenario::default_scenario_text());
  game.join();
  const Entity player = local_player(game);
  ASSERT_TRUE(game.play_until([&] {
    return game.world().get<engine::physics::CharacterControllerState>(player)->grounded;
  }));
  EXPECT_NEAR(position(game, player).y, kStandingHeight, 0.01f);

  // To the foot of the stairs, then up them towards -Z; their steps rise 0.25 each to the
  // landing's top at 1.25.
  ASSERT_TRUE(walk_to(game, {7, 5.5f})) << text(position(game, player));
  ASSERT_TRUE(walk_to(game, {7, 0.75f})) << text(position(game, player));
  const glm::vec3 at = position(game, player);
  EXPECT_NEAR(at.y, 1.25f + kStandingHeight, 0.01f) << text(at);
  EXPECT_TRUE(game.world().get<engine::physics::CharacterControllerState>(player)->grounded);
  // The view eases up to the eye above the landing.
  const Entity camera = game.all<client::MainCamera>().at(0);
  EXPECT_TRUE(game.play_until([&] {
    return std::abs(position(game, camera).y - (1.25f + 1.7f + 0.0075f)) < 0.01f;
  })) << text(position(game, camera));
}

}  // namespace
