#pragma once
// A physics app with characters: each test character reads WASD, Space and Control through an
// input context, stands on a ground plane at y 0 and walks into whatever the test builds.

#include <glm/gtc/quaternion.hpp>

#include "engine/input/input_action_plugin.hpp"
#include "engine/physics/character_controller.hpp"
#include "tests/engine/physics/physics_app.hpp"

namespace test {

struct TestCharacterInput {};

// The standing capsule's half height plus radius: its centre above its feet.
inline constexpr float kCentreAboveFeet = 1.25f;

class CharacterApp : public PhysicsApp {
 public:
  CharacterApp() : PhysicsApp({0.0f, -9.81f, 0.0f}) {
    using namespace engine::input;
    using namespace engine::physics;
    add_plugins(InputActionPlugin{}, CharacterControllerPlugin{});
    register_input_context<TestCharacterInput>(
        *this, [](engine::Commands& commands, engine::Entity entity) {
          spawn_action<TestCharacterInput, CharacterMove>(
              commands, entity,
              {.type = ActionValueType::Axis2d,
               .bindings = {KeyAxes{KeyCode::KeyW, KeyCode::KeyS, KeyCode::KeyA, KeyCode::KeyD}},
               .modifiers = {DeadZone{}}});
          spawn_action<TestCharacterInput, CharacterJump>(commands, entity,
                                                          {.bindings = {KeyCode::Space}});
          spawn_action<TestCharacterInput, CharacterCrouch>(commands, entity,
                                                            {.bindings = {KeyCode::ControlLeft}});
          spawn_action<TestCharacterInput, CharacterLook>(
              commands, entity,
              {.type = ActionValueType::Axis2d,
               .bindings = {GamepadStick::Right},
               .modifiers = {Scale{glm::vec2(1.5f)}, Negate{false, true}}});
        });
    ground = body(engine::physics::RigidBody::Static, engine::physics::Collider::half_space(),
                  {0, 0, 0});
  }

  // A character standing with its feet at `feet`, facing -Z.
  engine::Entity character(glm::vec3 feet) {
    engine::Entity entity = world().spawn(
        engine::Transform::from_translation(feet + glm::vec3(0, kCentreAboveFeet + 0.0075f, 0)),
        engine::physics::RigidBody::Kinematic, engine::physics::Collider::capsule(0.35f, 0.9f),
        engine::physics::CharacterController{}, TestCharacterInput{});
    world().flush();
    return entity;
  }

  engine::Entity box(glm::vec3 centre, glm::vec3 half, glm::quat rotation = glm::quat(1, 0, 0, 0)) {
    return body(engine::physics::RigidBody::Static, engine::physics::Collider::cuboid(half), centre,
                rotation);
  }

  void hold(engine::input::KeyCode key) { keys().press(key); }
  void let_go(engine::input::KeyCode key) { keys().release(key); }
  // One frame of one fixed step; the keys that went down or up are forgotten after it.
  void tick(int count = 1) {
    for (int i = 0; i < count; ++i) {
      step();
      keys().clear();
    }
  }

  // A camera linked to `character`.
  engine::Entity camera(engine::Entity character) {
    engine::Entity entity =
        world().spawn(engine::Transform{}, engine::physics::CharacterCameraLink{character});
    world().flush();
    return entity;
  }
  // Pushes the right stick of a gamepad to `value` (up is +y).
  void right_stick(glm::vec2 value) {
    auto& pads = world().resource_mut<engine::input::Gamepads>()->pads;
    if (pads.empty()) pads.emplace_back();
    pads[0].axes[static_cast<int>(engine::input::GamepadAxis::RightStickX)] = value.x;
    pads[0].axes[static_cast<int>(engine::input::GamepadAxis::RightStickY)] = -value.y;
  }

  // The lowest point of the character's capsule.
  glm::vec3 feet(engine::Entity entity) {
    const auto& capsule = std::get<engine::physics::shape::Capsule>(
        world().get<engine::physics::Collider>(entity)->shape());
    return position(entity) - glm::vec3(0, capsule.half_height + capsule.radius, 0);
  }
  glm::vec3 velocity(engine::Entity entity) {
    return world().get<engine::physics::LinearVelocity>(entity)->value;
  }
  const engine::physics::CharacterControllerState& state(engine::Entity entity) {
    return *world().get<engine::physics::CharacterControllerState>(entity);
  }

  engine::Entity ground;

 private:
  engine::input::ButtonInput<engine::input::KeyCode>& keys() {
    return world()
        .resource_mut<engine::input::ButtonInput<engine::input::KeyCode>>()
        .bypass_change_detection();
  }
};

}  // namespace test
