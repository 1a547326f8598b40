#pragma once
// The kinematic character controller: an upright capsule that walks, runs up steps, jumps,
// crouches and falls, moved by collide and slide through the physics world's shape casts. An
// entity is a character with a `CharacterController`, a kinematic `RigidBody`, a capsule
// `Collider` (its standing shape) and a `Transform` at the capsule's centre; it reads the four
// actions below from the input contexts on its entity and keeps `LinearVelocity` current. A
// camera with a `CharacterCameraLink` is held at the character's eye and turned by its look
// action.

#include <optional>

#include <glm/vec3.hpp>

#include "engine/ecs/entity.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/move_and_slide.hpp"

namespace engine {
class App;
class World;
}  // namespace engine

namespace engine::physics {

// The actions a character reads (spawned by the game with engine::input::spawn_action).
struct CharacterMove {};    // 2D axis: +x right, +y forward; length up to 1
struct CharacterJump {};    // button
struct CharacterCrouch {};  // button, crouched while it fires
struct CharacterLook {};    // 2D axis in degrees per step: +x turns right, +y looks down

// Speeds are in metres per second, rates per second, lengths in metres.
struct CharacterController {
  float crouched_height = 1.3f;       // whole height of the crouched capsule
  float standing_view_height = 1.7f;  // eye above the bottom of the capsule
  float crouched_view_height = 1.2f;
  float ground_detection_distance = 0.05f;    // ground this near below counts as stood on
  float step_down_detection_distance = 0.2f;  // walking off a drop this deep keeps the ground
  float max_slope_cosine = 0.766f;  // the steepest walkable ground's normal, as its up part
  float stop_speed = 2.54f;         // friction brakes at least as if this fast
  float friction = 4.0f;
  float ground_acceleration = 5.0f;
  float air_acceleration = 12.0f;
  float gravity = 20.3f;
  float step_height = 1.0f;
  float crouch_speed_factor = 1.0f / 3.0f;
  float walk_speed = 10.0f;
  float air_speed = 1.5f;  // the speed the input asks for in the air
  float max_speed = 100.0f;
  float jump_height = 1.5f;
  float max_air_speed = 0.76f;   // air control adds speed along the input only up to this
  float unground_speed = 10.0f;  // rising faster than this leaves the ground
  float min_ledge_space = 0.5f;  // room needed on top of a step to step onto it
  float coyote_time = 0.15f;     // a jump is still allowed this long after walking off a ledge
  float jump_buffer = 0.15f;     // a jump pressed this long before landing happens on landing
  bool step_up_in_air = true;
  bool step_into_air = false;  // step up onto what has no walkable ground on top
  QueryFilter filter;          // what the character collides with; its own body always excluded
  MoveAndSlideConfig slide;
};

// What the controller keeps of a character between steps; added and removed with the
// controller.
struct CharacterControllerState {
  bool grounded = false;
  glm::vec3 ground_normal{0.0f, 1.0f, 0.0f};
  bool crouching = false;
  bool rising = false;  // from a jump, until it starts falling; the ground does not hold it
  float coyote_left = 0.0f;
  float jump_buffer_left = 0.0f;
  // The capsule it was given, and the crouched one made from it.
  std::optional<Collider> standing;
  std::optional<Collider> crouched;
  double stepped = 0.0f;  // the rises of every step up and snap down (down negative), summed
  bool refused = false;   // its collider is not an upright capsule; reported once
};

// On a camera: holds it at `character`'s eye. After a step up or down the view eases to the new
// height over `step_window` seconds, unless `smoothing` is off or the view rises by at least
// `snap_height`.
struct CharacterCameraLink {
  Entity character;
  float step_window = 0.2f;
  float snap_height = 10.0f;
  bool smoothing = true;
};

// What a linked camera keeps between frames; added and removed with the link.
struct CharacterCameraState {
  std::optional<float> view_height;  // eased between standing and crouched
  float step_offset = 0.0f;          // eases back to 0
  float ease_rate = 0.0f;
  std::optional<double> stepped_seen;
};

// Gamepad look keeps the pitch within this (radians, about 89.4 degrees).
inline constexpr float kMaxLookPitch = 1.5603f;

struct CharacterControllerPlugin {
  void build(App& app) const;
};

// System (FixedUpdate): moves every character by one step.
void move_characters(World& world);
// System (FixedUpdate, after the move): turns linked cameras by their character's look action.
void turn_character_cameras(World& world);
// System (Update): places linked cameras at their character's eye.
void place_character_cameras(World& world);

}  // namespace engine::physics
