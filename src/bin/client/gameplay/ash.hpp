#pragma once
// Ash flakes: a flick throws three to five small grey discs from the cigarette's tip that drift
// forward, sink, tumble and vanish after two to three seconds. Plain meshes moved on the CPU.

#include <cstddef>
#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/ecs/world.hpp"

namespace client::gameplay::weapons {

struct AshFlake {
  float spawn_time = 0.0f;  // game-clock seconds
  glm::vec3 velocity{0.0f};
  float lifetime = 0.0f;
  glm::vec3 spin{0.0f};  // radians per second about the flake's own X, Y and Z
};
// Flakes of the local player's flicks, which shrink at the end of their life.
struct AshParticle : AshFlake {};
// Flakes of remote players' flicks.
struct RemoteAshParticle : AshFlake {};

// Remote flakes alive at once (some fifty flicks); a flick beyond them is not shown, so a
// server announcing flicks every frame cannot fill the world with them.
inline constexpr std::size_t kMaxRemoteAshFlakes = 256;

// The local flick from the main camera (`camera` its global transform) and the first-person
// cigarette's translation in camera space when there is one; returns the number of flakes.
std::uint32_t spawn_local_ash_burst(engine::World& world, const glm::mat4& camera, float now);

// Every frame in game.
void update_remote_player_ash(engine::World& world);
void update_ash_particles(engine::World& world);
void update_remote_ash_particles(engine::World& world);

}  // namespace client::gameplay::weapons
