#pragma once
// The CPU side of particle effects: births, motion and deaths of one playing instance per step.

#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/render/particle_effect.hpp"

namespace engine::render {

struct Particle {
  glm::vec3 position{0.0f};  ///< world space
  glm::vec3 velocity{0.0f};
  float age = 0.0f;
  float lifetime = 0.0f;
  /// The instance's scale at birth, applied to the size curve.
  float size_scale = 1.0f;
  /// The effect's named attribute, drawn at birth.
  float attribute = 0.0f;
};

/// Component the particle plugin keeps on a playing instance.
struct ParticleState {
  std::vector<Particle> particles;
  bool started = false;
  float elapsed = 0.0f;     ///< seconds since the first step
  float next_burst = 0.0f;  ///< when a periodic burst is due
  float rate_carry = 0.0f;  ///< fractional births not made yet
  std::uint64_t random = 0;
};

/// What the playing entity adds to its effect: its spawner's switch and its property values.
struct EmitterControls {
  bool spawning = true;
  const EffectProperties* properties = nullptr;
};

/// Advances an instance by `dt`: ages and moves its particles (by the exact solution of
/// dv/dt = acceleration − drag·v, so the result does not depend on how time is cut into steps)
/// and drops those whose age reached their lifetime, then makes the births due (the start burst on
/// the first step), placed by `world_from_local`. At most `room` particles are born (the budget
/// left for all instances), and never more than the effect's capacity live at once; none while
/// the spawner is switched off (the time off owes no births afterwards). Returns the number born.
std::uint32_t step_particles(ParticleState& state, const ParticleEffect& effect,
                             const glm::mat4& world_from_local, float dt, std::uint32_t room,
                             const EmitterControls& controls = {});

}  // namespace engine::render
