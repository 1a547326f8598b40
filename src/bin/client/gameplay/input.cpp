/*
 * Connects devices to the local player: keys and gamepad are bound as actions on the player
 * entity, while mouse look and the interact key are read directly each time their handlers run.
 * CursorLocked is the state they share. capture_cursor and release_cursor set it together with the
 * window, and both look and interaction do nothing while it is off. Mouse look also gives way to a
 * physgun that is rotating something, and interaction to one that is holding something.
 */
#include "src/bin/client/gameplay/input.hpp"

#include <algorithm>

#include "engine/input/input_action_plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/character_controller.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/transform/transform.hpp"
#include "engine/transform/yaw_pitch_roll.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/gameplay/camera_tool_state.hpp"
#include "src/bin/client/gameplay/physgun_state.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/net/client_send.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "src/bin/client/state.hpp"
#include "src/protocol/debug_format.hpp"
#include "src/protocol/ids.hpp"
#include "src/protocol/messages.hpp"

namespace client::gameplay::input {
namespace {

using namespace engine::input;
using namespace engine::physics;
namespace protocol = quarvel::protocol;

constexpr std::string_view kLog = "client::gameplay::input";

void bind_local_player(engine::Commands& commands, engine::Entity player) {
  // Keys and the left stick feed the same two-axis action. The radial dead zone measures the
  // length of the whole vector, so a stick resting within 0.2 of its centre gives no movement.
  spawn_action<LocalPlayerInput, CharacterMove>(
      commands, player,
      {.type = ActionValueType::Axis2d,
       .bindings = {KeyAxes{KeyCode::KeyW, KeyCode::KeyS, KeyCode::KeyA, KeyCode::KeyD},
                    GamepadStick::Left},
       .modifiers = {DeadZone{DeadZoneKind::Radial, 0.2f, 1.0f}}});
  spawn_action<LocalPlayerInput, CharacterJump>(
      commands, player, {.bindings = {KeyCode::Space, GamepadButton::South}});
  spawn_action<LocalPlayerInput, CharacterCrouch>(
      commands, player, {.bindings = {KeyCode::ControlLeft, GamepadButton::LeftShoulder}});
  // Only the stick is bound here, since the mouse goes through handle_mouse_look. Y alone is
  // negated: a stick at (0.4, 0.2) gives (0.6, -0.3).
  spawn_action<LocalPlayerInput, CharacterLook>(
      commands, player,
      {.type = ActionValueType::Axis2d,
       .bindings = {GamepadStick::Right},
       .modifiers = {Scale{glm::vec2(1.5f)}, Negate{false, true}}});
}

// Whether the cursor was captured when mouse look last ran.
struct LockedAtLastLook {
  // Starts false, so the first run only records the cursor's state and never turns the view.
  bool value = false;
};

bool cursor_locked(const engine::World& world) {
  // A missing resource counts as a free cursor.
  const CursorLocked* locked = world.get_resource<CursorLocked>();
  return locked && locked->value;
}

void set_cursor(engine::World& world, bool locked) {
  auto window = world.get_resource_mut<engine::window::Window>();
  // Leaves before CursorLocked is touched, so the flag does not claim a capture that no window has
  // made.
  if (!window) return;
  window->cursor_grab =
      locked ? engine::window::CursorGrabMode::Locked : engine::window::CursorGrabMode::None;
  window->cursor_visible = !locked;
  world.resource_mut<CursorLocked>()->value = locked;
}

// Radians of turn per unit of mouse motion: slower while the camera weapon zooms in.
float mouse_sensitivity(const engine::World& world) {
  const auto* weapons = world.get_resource<weapons::WeaponState>();
  const auto* camera_tool = world.get_resource<weapons::CameraToolState>();
  // Scaled by the zoom so that aiming stays controllable: at a field of view of 20 against a base
  // of 70 the factor is 20 / 70, about 0.00086 radians per unit. The check on base_fov keeps the
  // division away from zero.
  if (weapons && camera_tool && weapons->current == weapons::Weapon::Camera &&
      camera_tool->base_fov > 0.0f) {
    return kMouseSensitivity * camera_tool->fov / camera_tool->base_fov;
  }
  return kMouseSensitivity;
}

}  // namespace

void LocalPlayerInputPlugin::build(engine::App& app) const {
  register_input_context<LocalPlayerInput>(app, bind_local_player);
}

void capture_cursor(engine::World& world) {
  set_cursor(world, true);
}

void release_cursor(engine::World& world) {
  set_cursor(world, false);
}

void handle_mouse_look(engine::World& world) {
  if (!world.contains_resource<engine::Messages<MouseMotion>>()) return;
  glm::vec2 motion{0.0f};
  // Several motion messages can arrive in one frame; their sum turns the view once.
  for (const MouseMotion& m : world.read_messages<MouseMotion>()) motion += m.delta;
  const auto* physgun = world.get_resource<physgun::PhysgunState>();
  // Read either way: motion made while the cursor is free never turns the view later. That
  // includes the frame of the click that captures it, which moved the pointer to the click.
  bool& locked_before = world.local<LockedAtLastLook>().value;
  // Needs the value from the previous run, so it must be worked out before locked_before is
  // overwritten on the next line.
  const bool locked_since = locked_before && cursor_locked(world);
  locked_before = cursor_locked(world);
  // While the physgun rotates, the motion has already been read above and is dropped, so the view
  // does not jump when the rotation ends.
  if (!locked_since || (physgun && physgun->rotating)) return;
  if (motion == glm::vec2(0.0f)) return;
  const float k = mouse_sensitivity(world);
  for (auto [transform] : world.query<engine::Transform, engine::With<MainCamera>>()) {
    engine::YawPitchRoll angles = engine::yaw_pitch_roll(transform.read().rotation);
    // The limit of 1.5 lies just short of a quarter turn (about 1.571). Straight up or down, yaw
    // and roll could no longer be told apart when the angles are read back from the rotation.
    const float pitch = std::clamp(angles.pitch - k * motion.y, -kMaxMousePitch, kMaxMousePitch);
    // Rebuilt from yaw and pitch alone, so any roll the camera had is not carried over.
    transform->rotation = engine::from_yaw_pitch_roll(angles.yaw - k * motion.x, pitch);
  }
}

void handle_interact_input(engine::World& world) {
  const auto* keys = world.get_resource<ButtonInput<KeyCode>>();
  if (!keys || !keys->just_pressed(KeyCode::KeyE) || !cursor_locked(world)) return;
  const auto* physgun = world.get_resource<physgun::PhysgunState>();
  // E does nothing here while the physgun holds an object.
  if (physgun && physgun->held_object) return;
  quarvel::network::NetworkClient* client = net::connected_client(world);
  if (!client) return;
  auto camera = world.query<const engine::GlobalTransform, engine::With<MainCamera>>().single();
  const auto* physics = world.get_resource<PhysicsWorld>();
  if (!camera || !physics) return;
  const engine::Transform view = std::get<0>(*camera).to_transform();

  // The ray starts at the camera, so the player's own entity is excluded to keep it from being the
  // hit.
  QueryFilter filter;
  if (auto player = world.query<engine::Entity, engine::With<protocol::LocalPlayer>>().single()) {
    filter.exclude(std::get<0>(*player));
  }
  auto hit = physics->cast_ray(view.translation, view.forward(), kInteractReach, true, filter);
  // Only the one hit returned is considered. If it is not a server world object, nothing behind it
  // is tried.
  if (!hit || !world.has<net::ServerWorldObject>(hit->entity)) return;
  const auto* id = world.get<protocol::WorldObjectId>(hit->entity);
  if (!id) return;
  engine::log::info(kLog, "Interacting with object {}", *id);
  // Only a request goes out, naming the object by its protocol id and not by the local entity;
  // nothing is changed on this side.
  net::send_client_message(*client,
                           protocol::ClientMessage{protocol::ClientMessage::Interact{*id}});
}

}  // namespace client::gameplay::input
