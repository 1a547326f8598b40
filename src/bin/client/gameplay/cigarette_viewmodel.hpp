#pragma once
// The cigarette as it is seen: the first-person one under the camera, easing to the mouth
// during a toke with its ember glowing, and one at every remote player holding it, at the hand
// or at the mouth while they toke. Each is a paper body, a filter and an ember.

#include <cstdint>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/ecs/world.hpp"
#include "src/protocol/ids.hpp"

namespace client::gameplay::weapons {

struct CigaretteViewmodel {
  glm::quat rest_rotation;
  glm::quat toke_rotation;
  glm::vec3 rest_position;
  glm::vec3 toke_position;
};
struct CigaretteEmber {};
struct RemoteCigaretteViewmodel {
  quarvel::protocol::PlayerId player_id;
};
struct RemoteCigaretteEmber {
  quarvel::protocol::PlayerId player_id;
};

// Where the first-person cigarette rests, in the camera's space.
inline constexpr glm::vec3 kCigaretteRestPosition{0.15f, -0.12f, -0.25f};
// From the body's centre to the tip, along the cigarette's axis away from the smoker.
inline constexpr float kCigaretteTipOffset = 0.0375f;

// The ember of the one first-person cigarette: idle, or toking with glow `glow` in 0..3; nothing
// when there is not exactly one.
void show_ember_idle(engine::World& world);
void show_ember_toking(engine::World& world, float glow);

// Every frame in game.
void spawn_cigarette_viewmodel(engine::World& world);
void update_cigarette_viewmodel_position(engine::World& world);
// Ends a toke or an exhale when another weapon is taken, and removes the first-person cigarette.
void despawn_cigarette_viewmodel(engine::World& world);
void update_remote_player_cigarette_viewmodel(engine::World& world);
void sync_remote_player_toking(engine::World& world);
// Leaving the game: the remote cigarettes, smoke and ash.
void cleanup_remote_cigarette_effects(engine::World& world);

}  // namespace client::gameplay::weapons
