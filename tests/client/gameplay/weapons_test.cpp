// The weapons against the scripted server with authority, two clients where the world is
// shared: the selector, the tool gun's modes, the physics gun's hold and the camera's zoom.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/render/camera.hpp"
#include "engine/render/visibility.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/components.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/game_setup.hpp"
#include "src/bin/client/gameplay/camera_tool_state.hpp"
#include "src/bin/client/gameplay/physgun_beam.hpp"
#include "src/bin/client/gameplay/physgun_state.hpp"
#include "src/bin/client/gameplay/toolgun.hpp"
#include "src/bin/client/gameplay/weapon_selector.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/hud/pause_menu.hpp"
#include "tests/client/game/game_driver.hpp"

namespace {

namespace protocol = quarvel::protocol;
using client::gameplay::physgun::PhysgunState;
using client::gameplay::weapons::ToolgunMode;
using client::gameplay::weapons::Weapon;
using client::gameplay::weapons::WeaponState;
using engine::Entity;
using engine::input::ButtonInput;
using engine::input::KeyCode;
using engine::input::MouseButton;
using engine::input::MouseWheel;
using protocol::ClientMessage;
using test::GameDriver;

// A crate ahead and a router to its right, on flat ground; the server acts on requests.
constexpr std::string_view kArena = R"(
0 welcome
0 authority
0 piece name=Ground shape=plane
0 geometry
0 object id=1 kind=box pos=0,0.5,-5
0 object id=2 kind=router pos=3,0.5,-5
0 snapshot spawn=0,1.2575,0
0 joined
)";
constexpr glm::vec3 kCrate{0, 0.5f, -5};
constexpr glm::vec3 kRouter{3, 0.5f, -5};
constexpr std::uint64_t kHostClient = 42;  // the client id of a driver with its own server

void join_with_cursor_captured(GameDriver& game, std::string name) {
  game.join(std::move(name));
  game.world().resource_mut<client::CursorLocked>()->value = true;
  game.frame();
}

Entity camera(GameDriver& game) {
  return game.all<client::MainCamera>().at(0);
}

glm::vec3 eye(GameDriver& game) {
  return game.world().get<engine::GlobalTransform>(camera(game))->translation();
}

glm::vec3 forward(GameDriver& game) {
  return -glm::normalize(
      glm::vec3(game.world().get<engine::GlobalTransform>(camera(game))->matrix[2]));
}

// Turns the view onto `target` and runs a frame, so the view's world transform follows.
void aim_at(GameDriver& game, glm::vec3 target) {
  const glm::vec3 d = glm::normalize(target - eye(game));
  game.world().get_mut<engine::Transform>(camera(game))->rotation =
      glm::angleAxis(std::atan2(-d.x, -d.z), glm::vec3(0, 1, 0)) *
      glm::angleAxis(std::asin(d.y), glm::vec3(1, 0, 0));
  game.frame();
}

void click(GameDriver& game, MouseButton button) {
  game.world().resource_mut<ButtonInput<MouseButton>>()->press(button);
  game.frame();
  game.world().resource_mut<ButtonInput<MouseButton>>()->release(button);
  game.frame();
}

void wheel(GameDriver& game, float lines) {
  game.world().write_message(MouseWheel{.y = lines});
  game.frame();
}

// The messages of kind M that the client with `client_id` sent, with their channels.
template <class M>
std::vector<std::pair<M, std::uint8_t>> sent(GameDriver& game,
                                             std::uint64_t client_id = kHostClient) {
  std::vector<std::pair<M, std::uint8_t>> found;
  for (const auto& received : game.server.transport().received()) {
    if (received.client_id != client_id || !received.message) continue;
    if (const M* m = std::get_if<M>(&received.message->value))
      found.emplace_back(*m, received.channel);
  }
  return found;
}

const WeaponState& weapons(GameDriver& game) {
  return game.world().resource<WeaponState>();
}

std::optional<glm::vec3> object_position(GameDriver& game, protocol::WorldObjectId id) {
  const auto& objects = game.state().world_objects;
  const auto found = objects.find(id);
  if (found == objects.end()) return std::nullopt;
  return game.world().get<engine::Transform>(found->second)->translation;
}

// The object, other than the arena's two, that the client sees; none or several: none.
std::optional<protocol::WorldObjectId> new_object(GameDriver& game) {
  std::optional<protocol::WorldObjectId> found;
  for (const auto& [id, entity] : game.state().world_objects) {
    if (id.value <= 2) continue;
    if (found) return std::nullopt;
    found = id;
  }
  return found;
}

bool shows_text(GameDriver& game, std::string_view value) {
  for (auto [text] : game.world().query<const engine::ui::Text>())
    if (text.value == value) return true;
  return false;
}

void expect_near(glm::vec3 actual, glm::vec3 expected, float tolerance) {
  EXPECT_LT(glm::distance(actual, expected), tolerance)
      << actual.x << ", " << actual.y << ", " << actual.z << " for " << expected.x << ", "
      << expected.y << ", " << expected.z;
}

TEST(Weapons, ToolGunSpawnsRemovesUndoesAndWeldsForEveryClient) {
  GameDriver ann(kArena);
  join_with_cursor_captured(ann, "Ann");
  GameDriver bob(ann, 43);
  bob.join("Bob");
  aim_at(ann, kCrate);
  ann.world().resource_mut<WeaponState>()->spawn_selection =
      protocol::WorldObjectType{protocol::WorldObjectType::DynamicBox{}};

  // 6 highlights the tool gun in the open selector; the click equips it, and is the selector's
  // alone: the physics gun grabs nothing, the tool gun spawns nothing.
  ann.client.press(KeyCode::Digit6);
  EXPECT_EQ(weapons(ann).pending, Weapon::Toolgun);
  EXPECT_EQ(weapons(ann).current, Weapon::Physgun);
  EXPECT_TRUE(ann.client.shown<client::gameplay::weapons::WeaponSelectorRoot>());
  click(ann, MouseButton::Left);
  EXPECT_EQ(weapons(ann).current, Weapon::Toolgun);
  EXPECT_FALSE(weapons(ann).selector_open);
  EXPECT_FALSE(ann.world().resource<PhysgunState>().held_object);
  EXPECT_TRUE(sent<ClientMessage::PhysgunGrab>(ann).empty());
  EXPECT_TRUE(sent<ClientMessage::SpawnObject>(ann).empty());

  // The spawner places a box half a metre short of where the view meets the ground.
  aim_at(ann, {1, 0, -4});
  const glm::vec3 o = eye(ann), d = forward(ann);
  const glm::vec3 spot = o + d * (-o.y / d.y - 0.5f);
  click(ann, MouseButton::Left);
  ASSERT_TRUE(ann.play_until([&] { return new_object(bob).has_value(); }, {&bob}));
  const protocol::WorldObjectId box = *new_object(bob);
  expect_near(*object_position(bob, box), spot, 1e-4f);
  const auto spawns = sent<ClientMessage::SpawnObject>(ann);
  ASSERT_EQ(spawns.size(), 1u);
  EXPECT_EQ(spawns[0].second, 0);  // the reliable channel

  // Right click: the remover takes the box away from both; Ctrl+Z brings it back where it was.
  click(ann, MouseButton::Right);
  EXPECT_EQ(weapons(ann).toolgun_mode, ToolgunMode::Remover);
  ASSERT_TRUE(ann.play_until([&] { return object_position(ann, box).has_value(); }, {&bob}));
  aim_at(ann, *object_position(ann, box));
  click(ann, MouseButton::Left);
  ASSERT_TRUE(ann.play_until(
      [&] { return !object_position(ann, box) && !object_position(bob, box); }, {&bob}));
  EXPECT_TRUE(shows_text(ann, "Removed: Box"));
  ann.client.press(KeyCode::KeyZ, {KeyCode::ControlLeft});
  ASSERT_TRUE(ann.play_until([&] { return new_object(bob).has_value(); }, {&bob}));
  EXPECT_NE(*new_object(bob), box);  // the server gives it a new id
  expect_near(*object_position(bob, *new_object(bob)), spot, 1e-4f);
  EXPECT_TRUE(
      ann.world().resource<client::gameplay::weapons::RemoverUndoHistory>().entries.empty());
  EXPECT_TRUE(shows_text(ann, "Undone: Box"));

  // R twice: poster, then weld. The crate, then the router.
  ann.client.press(KeyCode::KeyR);
  ann.client.press(KeyCode::KeyR);
  EXPECT_EQ(weapons(ann).toolgun_mode, ToolgunMode::Weld);
  aim_at(ann, kCrate);
  click(ann, MouseButton::Left);
  EXPECT_EQ(weapons(ann).weld_first, protocol::WorldObjectId{1});
  aim_at(ann, kRouter);
  click(ann, MouseButton::Left);
  ann.frames(3);
  const auto welds = sent<ClientMessage::WeldObjects>(ann);
  ASSERT_EQ(welds.size(), 1u);
  EXPECT_EQ(welds[0].first,
            (ClientMessage::WeldObjects{protocol::WorldObjectId{1}, protocol::WorldObjectId{2}}));
  EXPECT_FALSE(weapons(ann).weld_first);
  EXPECT_TRUE(shows_text(ann, "Welded objects"));
}

TEST(Weapons, PhysicsGunHoldsTheCrateAtADistanceAndFreezesIt) {
  GameDriver game(kArena);
  game.join("Ann");
  aim_at(game, kCrate);
  // The pause menu's Resume captures the cursor; its click grabs nothing.
  game.client.click(game.client.single<client::ui::hud::ResumeButton>());
  ASSERT_TRUE(game.world().resource<client::CursorLocked>().value);
  EXPECT_FALSE(game.world().resource<PhysgunState>().held_object);
  EXPECT_TRUE(sent<ClientMessage::PhysgunGrab>(game).empty());

  const float reach = glm::distance(eye(game), kCrate);
  click(game, MouseButton::Left);
  const auto& physgun = game.world().resource<PhysgunState>();
  ASSERT_EQ(physgun.held_object, protocol::WorldObjectId{1});
  EXPECT_NEAR(physgun.distance, reach, 1e-4f);
  const auto grabs = sent<ClientMessage::PhysgunGrab>(game);
  ASSERT_EQ(grabs.size(), 1u);
  EXPECT_NEAR(grabs[0].first.hold_distance, reach, 1e-4f);

  // Sixty targets a second on the unreliable channel.
  const std::size_t before = sent<ClientMessage::PhysgunUpdate>(game).size();
  game.frames(60);
  const auto updates = sent<ClientMessage::PhysgunUpdate>(game);
  EXPECT_NEAR(static_cast<double>(updates.size() - before), 60.0, 2.0);
  EXPECT_EQ(updates.back().second, 1);

  // The view turns; the crate follows to the target at the hold distance.
  aim_at(game, {2, 3, -4});
  const glm::vec3 target = eye(game) + reach * forward(game);
  ASSERT_TRUE(game.play_until([&] {
    return glm::distance(*object_position(game, protocol::WorldObjectId{1}), target) < 1e-3f;
  }));
  const Entity beam = game.all<client::gameplay::physgun::PhysgunBeam>().at(0);
  auto beam_shown = [&] {
    return *game.world().get<engine::render::Visibility>(beam) ==
           engine::render::Visibility::Visible;
  };
  EXPECT_TRUE(beam_shown());
  // The spawn menu hands over the tool gun while the crate is held: the beam goes with the gun.
  game.world().resource_mut<WeaponState>()->current = Weapon::Toolgun;
  game.frame();
  EXPECT_FALSE(beam_shown());
  game.world().resource_mut<WeaponState>()->current = Weapon::Physgun;
  game.frame();
  EXPECT_TRUE(beam_shown());

  // The middle button held: mouse motion turns the crate's target, 0.005 radians a unit, about
  // the vertical and the view's right axis; the view stays as it is.
  auto& mouse = *game.world().resource_mut<ButtonInput<MouseButton>>();
  const glm::quat view_before = game.world().get<engine::Transform>(camera(game))->rotation;
  const glm::quat target_before = physgun.target_rotation;
  const glm::vec3 right =
      glm::normalize(glm::vec3(game.world().get<engine::GlobalTransform>(camera(game))->matrix[0]));
  mouse.press(MouseButton::Middle);
  game.frame();
  game.world().write_message(engine::input::MouseMotion{{100, 40}});
  game.frame();
  mouse.release(MouseButton::Middle);
  game.frame();
  const glm::quat turned =
      glm::angleAxis(-0.5f, glm::vec3(0, 1, 0)) * glm::angleAxis(-0.2f, right) * target_before;
  EXPECT_GT(std::abs(glm::dot(physgun.target_rotation, turned)), 1.0f - 1e-6f);
  EXPECT_FALSE(physgun.rotating);
  EXPECT_EQ(game.world().get<engine::Transform>(camera(game))->rotation, view_before);

  // The wheel a notch up, R, F; then far beyond either bound.
  wheel(game, 1);
  EXPECT_NEAR(physgun.distance, reach + 0.5f, 1e-5f);
  game.client.press(KeyCode::KeyR);
  EXPECT_NEAR(physgun.distance, reach + 0.6f, 1e-5f);
  game.client.press(KeyCode::KeyF);
  EXPECT_NEAR(physgun.distance, reach + 0.5f, 1e-5f);
  wheel(game, 100);
  EXPECT_EQ(physgun.distance, 30.0f);
  wheel(game, -100);
  EXPECT_EQ(physgun.distance, 1.0f);

  // Right click asks for a freeze and lets go at once: no more targets.
  click(game, MouseButton::Right);
  EXPECT_FALSE(physgun.held_object);
  EXPECT_EQ(sent<ClientMessage::PhysgunFreeze>(game).size(), 1u);
  const std::size_t last = sent<ClientMessage::PhysgunUpdate>(game).size();
  game.frames(10);
  EXPECT_EQ(sent<ClientMessage::PhysgunUpdate>(game).size(), last);

  // With nothing held the middle button is no rotate mode: the view turns.
  const glm::quat view_now = game.world().get<engine::Transform>(camera(game))->rotation;
  mouse.press(MouseButton::Middle);
  game.world().write_message(engine::input::MouseMotion{{100, 0}});
  game.frame();
  EXPECT_FALSE(physgun.rotating);
  EXPECT_NE(game.world().get<engine::Transform>(camera(game))->rotation, view_now);
  mouse.release(MouseButton::Middle);
}

float fov_degrees(GameDriver& game) {
  const auto& projection = game.world().get<engine::render::Camera3d>(camera(game))->projection;
  return std::get<engine::render::PerspectiveProjection>(projection).fov /
         client::kDegreesToRadians;
}

TEST(Weapons, CameraZoomsFromTwentyDegreesAndSwitchingAwayRestoresTheSettingsView) {
  GameDriver game(kArena);
  join_with_cursor_captured(game, "Ann");
  aim_at(game, {0, 10, -5});
  EXPECT_NEAR(fov_degrees(game), 70.0f, 1e-4f);
  ASSERT_TRUE(game.client.shown<client::gameplay::physgun::Crosshair>());

  // 6 twice: the tool gun, then the camera.
  game.client.press(KeyCode::Digit6);
  game.client.press(KeyCode::Digit6);
  EXPECT_EQ(weapons(game).pending, Weapon::Camera);
  click(game, MouseButton::Left);
  ASSERT_EQ(weapons(game).current, Weapon::Camera);
  EXPECT_NEAR(fov_degrees(game), 20.0f, 1e-4f);
  EXPECT_FALSE(game.client.shown<client::gameplay::physgun::Crosshair>());

  // The right button held, five notches up: 5 degrees, and no further.
  game.world().resource_mut<ButtonInput<MouseButton>>()->press(MouseButton::Right);
  game.frame();
  for (int notch = 0; notch < 6; ++notch) game.world().write_message(MouseWheel{.y = 1});
  game.frame();
  EXPECT_NEAR(fov_degrees(game), 5.0f, 1e-4f);
  EXPECT_FALSE(weapons(game).selector_open);  // the zoom had the wheel
  game.world().resource_mut<ButtonInput<MouseButton>>()->release(MouseButton::Right);
  game.frame();

  game.client.press(KeyCode::Digit1);
  click(game, MouseButton::Left);
  ASSERT_EQ(weapons(game).current, Weapon::Physgun);
  EXPECT_NEAR(fov_degrees(game), 70.0f, 1e-4f);
  EXPECT_EQ(game.world().resource<client::gameplay::weapons::CameraToolState>().fov, 20.0f);
  EXPECT_TRUE(game.client.shown<client::gameplay::physgun::Crosshair>());
}

}  // namespace
