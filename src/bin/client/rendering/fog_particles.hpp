#pragma once
// The fog of a fog machine as CPU particles: they leave the machine's nozzle, slow down, sink,
// drift with the wind, swirl while they fall, settle and slide on surfaces and expire after 45
// to 60 seconds. Randomness is a stateless hash of time, index and position, so a run is the
// same on every client that steps the same clock.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/ecs/entity.hpp"
#include "engine/ecs/world.hpp"
#include "src/bin/client/rendering/fog_spatial_grid.hpp"

namespace client::rendering::fog_machine {

// Resource: one wind for all fog. `direction` is not normalised: its length scales the wind.
struct WindSettings {
  glm::vec3 direction{0.1f, 0.0f, 0.05f};
  float strength = 0.3f;
  // Amplitude of the velocity jitter and of the volume's noise wobble.
  float turbulence = 0.1f;
};

// On the fog entity: which machine it belongs to and how its volume breathes; set at spawn.
struct GroundFogVolume {
  engine::Entity machine;
  float base_density = 0.08f;
  glm::vec3 noise_drift{0.01f, 0.02f, 0.01f};  // noise scroll per second
  float phase = 0.0f;                          // of the density and noise wobble, [0, 2π)
  float spawn_time = 0.0f;                     // elapsed game seconds, start of the fade-in
};

struct FogParticle {
  glm::vec3 position{0.0f};  // world metres
  glm::vec3 velocity{0.0f};  // metres per second
  float age = 0.0f;
  float lifetime = 0.0f;  // alive while lifetime > age
  float size = 0.0f;      // radius in metres
  glm::vec3 surface_normal{0.0f, 1.0f, 0.0f};
  std::uint32_t id = 0;  // emitting frame_count plus the index in that frame's batch
  bool on_surface = false;

  bool alive() const { return lifetime > age; }
  // How the collision and crowd passes kill a particle; the next simulation pass removes it.
  void kill() { age = lifetime; }
};

inline constexpr std::size_t kMaxFogParticles = 4000;

// On the fog entity: the particles (oldest first) and the scratch of the collision passes,
// whose storage is kept between frames.
struct FogParticleSystem {
  std::vector<FogParticle> particles;
  FogSpatialGrid spatial_grid;
  std::vector<glm::vec3> displacement;    // scratch of the pair pass
  std::vector<std::uint32_t> cull_order;  // scratch of the crowd cull
  float cell_size = 0.3f;
  float inv_cell_size = 1.0f / 0.3f;
  std::size_t collision_cursor = 0;  // where the next world-collision pass starts
  float spawn_accumulator = 0.0f;    // particles owed but not emitted yet
  std::uint32_t frame_count = 0;     // wraps

  // Empty, with room for the most particles a machine keeps.
  static FogParticleSystem with_capacity();
};

// The published PCG hash (one step of the 32-bit PCG generator with its RXS-M-XS output).
std::uint32_t pcg_hash(std::uint32_t x);
// pcg_hash of x scaled into [0, 1] (1 itself when the hash rounds up).
float random_unit(std::uint32_t x);
// 0 for negative values and NaN, the u32 maximum beyond it, else truncated toward zero.
inline std::uint32_t saturating_u32(float value) {
  if (!(value >= 0.0f)) return 0;  // negative or NaN
  if (value >= 4294967296.0f) return 4294967295u;
  return static_cast<std::uint32_t>(value);
}

// ⌊value⌋ as i32, saturated at the ends, NaN as 0.
inline std::int32_t floor_to_i32(float value) {
  const float floored = std::floor(value);
  if (std::isnan(floored)) return 0;
  if (floored <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  if (floored >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(floored);
}

// One simulation step of every fog system: emission at the nozzle, motion, expiry. A system
// whose machine is gone is left frozen until its fog entity is cleaned up.
void update_fog_particles(engine::World& world);

}  // namespace client::rendering::fog_machine
