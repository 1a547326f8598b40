#pragma once
// One step of one character, apart from the ECS: what the controller system and the benchmark
// run.

#include <vector>

#include <glm/vec2.hpp>

#include "engine/physics/character_controller.hpp"
#include "engine/physics/physics_world.hpp"

namespace engine::physics {

struct CharacterInput {
  glm::vec2 move{0.0f};
  bool jump_pressed = false;  // went down since the previous step
  bool crouch = false;
  float yaw = 0.0f;  // the view's turn about Y; moving forward goes along it
};

// The character's capsule centre and velocity.
struct CharacterBody {
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
};

// What a step works in: kept by the caller from one step to the next, so that stepping
// allocates nothing once its lists have grown.
struct StepBuffers {
  SlideResult moved;
  SlideResult stepped;  // the move over a step in the way
  std::vector<ShapeContact> contacts;
};

// Moves `body` by one step of `dt` seconds; `state` must hold both capsules.
void step_character(const PhysicsWorld& world, Entity self, const CharacterController& settings,
                    CharacterControllerState& state, CharacterBody& body,
                    const CharacterInput& input, float dt, StepBuffers& buffers);

// Fills the capsules of `state` from the character's collider; false (and nothing filled) when
// that is not a capsule.
bool take_capsules(CharacterControllerState& state, const Collider& collider,
                   const CharacterController& settings);

// The capsule's half height plus radius: from its centre down to its lowest point.
float capsule_depth(const Collider& capsule);

}  // namespace engine::physics
