#pragma once
// Fog particles meet the world, each other and the local player: rays along the motion of
// moving particles (at most kMaxRaysPerFrame per fog system and frame, spread over the list by
// a cursor kept between frames), a grid of 0.3 m cells that thins crowded cells and pushes close
// pairs apart within a budget, and the player's shove as it walks through.

#include <cstddef>

#include "engine/ecs/world.hpp"

namespace client::rendering::fog_machine {

struct FogParticleSystem;
struct FogParticle;

inline constexpr std::size_t kMaxRaysPerFrame = 200;
inline constexpr std::size_t kMaxCellParticles = 8;
inline constexpr std::size_t kMaxResolvedPairs = 500;

// Every frame: casts the rays of moving particles and checks resting ones for support.
void update_fog_particle_collisions(engine::World& world);
// Every frame: culls crowded cells down to their oldest particles and separates close pairs.
void update_particle_particle_collisions(engine::World& world);
// Every frame: the moving local player shoves nearby particles aside and stirs low ones up.
void player_fog_interaction(engine::World& world);

// The pair pass on one system, for the systems above and the benchmark.
void separate_fog_particles(FogParticleSystem& system);

}  // namespace client::rendering::fog_machine
