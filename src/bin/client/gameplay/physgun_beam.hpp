#pragma once
// The physics gun's beam: a thin glowing cylinder from just in front of the camera to the held
// object, spawned on the first hold and then only shown and hidden (it outlives the game).

#include <optional>

#include <glm/vec3.hpp>

#include "engine/ecs/world.hpp"
#include "engine/transform/transform.hpp"

namespace client::gameplay::physgun {

// Marks the beam entity.
struct PhysgunBeam {};

// The beam starts this far in front of the camera.
inline constexpr float kBeamStart = 0.5f;
// The beam's radius.
inline constexpr float kBeamRadius = 0.02f;

// The transform of the beam mesh (a unit cylinder along Y) drawn from `start` to `end`: none
// when either end is not finite. Equal ends make a beam of length 0 turned nowhere.
std::optional<engine::Transform> beam_transform(glm::vec3 start, glm::vec3 end);

// Places the beam while the physics gun is equipped and holds an object; hides it otherwise.
void update_physgun_beam(engine::World& world);

}  // namespace client::gameplay::physgun
