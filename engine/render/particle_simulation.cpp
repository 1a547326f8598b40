#include "engine/render/particle_simulation.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/matrix.hpp>

namespace engine::render {
namespace {

// More births than any capacity can take; keeps float-to-integer conversions in range.
constexpr float kMostBirths = 1e9f;
// The room a stream takes at its first births: more than a short stream keeps alive, and little
// enough that many emitters switched off soon after do not each hold a long stream's worth.
constexpr std::size_t kFirstStreamRoom = 256;

// splitmix64: small, fast and good enough for where particles start.
float next_unit(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<float>(z >> 40) * (1.0f / 16777216.0f);  // [0, 1)
}

float draw(std::uint64_t& state, FloatRange range) {
  return range.min + (range.max - range.min) * next_unit(state);
}

glm::vec3 unit_vector(std::uint64_t& state) {
  float z = 2.0f * next_unit(state) - 1.0f;
  float angle = glm::two_pi<float>() * next_unit(state);
  float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
  return {r * std::cos(angle), r * std::sin(angle), z};
}

// `along` is the launch vector of a particle of speed 1 for the property kind.
Particle born(std::uint64_t& random, const ParticleEffect& effect,
              const glm::mat4& world_from_local, float size_scale, glm::vec3 along) {
  // Uniform in the ball's volume: the radius grows with the cube root of a uniform draw.
  glm::vec3 local = unit_vector(random) * (effect.spawn_radius * std::cbrt(next_unit(random)));
  glm::vec3 direction;
  if (effect.velocity.kind == ParticleVelocity::Kind::FromCenter) {
    glm::vec3 away = local - effect.velocity.center;
    float length = glm::length(away);
    direction = length > 1e-6f ? away / length : unit_vector(random);
  } else if (effect.velocity.kind == ParticleVelocity::Kind::AlongDirection) {
    float length = glm::length(effect.velocity.direction);
    direction = length > 1e-6f ? effect.velocity.direction / length : glm::vec3(0.0f);
  } else {
    direction = along;
  }
  Particle particle;
  particle.position = glm::vec3(world_from_local * glm::vec4(local, 1.0f));
  particle.velocity = glm::mat3(world_from_local) * (direction * draw(random, effect.speed));
  particle.lifetime = draw(random, effect.lifetime);
  particle.size_scale = size_scale;
  if (effect.attribute) particle.attribute = draw(random, effect.attribute->range);
  return particle;
}

// One step's motion, the same for every particle of an effect: x += v·along + drift, v = v·decay +
// gain (with drag: terminal velocity a/drag approached exponentially; without: free fall).
struct Motion {
  float along;
  glm::vec3 drift;
  float decay;
  glm::vec3 gain;

  Motion(glm::vec3 acceleration, float drag, float dt) {
    if (drag > 0.0f) {
      const glm::vec3 terminal = acceleration / drag;
      decay = std::exp(-drag * dt);
      along = (1.0f - decay) / drag;
      drift = terminal * (dt - along);
      gain = terminal * (1.0f - decay);
    } else {
      decay = 1.0f;
      along = dt;
      drift = 0.5f * acceleration * dt * dt;
      gain = acceleration * dt;
    }
  }
};

}  // namespace

std::uint32_t step_particles(ParticleState& state, const ParticleEffect& effect,
                             const glm::mat4& world_from_local, float dt, std::uint32_t room,
                             const EmitterControls& controls) {
  const Motion motion(effect.acceleration, effect.linear_drag, dt);
  for (Particle& particle : state.particles) {
    particle.position += particle.velocity * motion.along + motion.drift;
    particle.velocity = particle.velocity * motion.decay + motion.gain;
    particle.age += dt;
  }
  std::erase_if(state.particles, [](const Particle& p) { return !(p.age < p.lifetime); });

  std::uint64_t due = 0;
  const ParticleSpawner& spawner = effect.spawner;
  if (!state.started) {
    state.started = true;
    state.next_burst = spawner.period;
    if (controls.spawning) due += spawner.burst;
  } else if (!controls.spawning) {
    state.elapsed += dt;
    state.next_burst = std::max(state.next_burst, state.elapsed);
  } else {
    const float before = state.elapsed;
    state.elapsed += dt;
    if (spawner.period > 0.0f && spawner.burst > 0 && state.elapsed >= state.next_burst) {
      // Counted, not looped: a long frame owes many bursts but costs one step.
      const float bursts = std::floor((state.elapsed - state.next_burst) / spawner.period) + 1.0f;
      state.next_burst += bursts * spawner.period;
      due += static_cast<std::uint64_t>(std::min(bursts, kMostBirths)) * spawner.burst;
    }
    if (spawner.rate > 0.0f) {
      const float end = spawner.duration > 0.0f ? spawner.duration : state.elapsed;
      const float active = std::clamp(state.elapsed, 0.0f, end) - std::clamp(before, 0.0f, end);
      state.rate_carry += spawner.rate * active;
      const float whole = std::floor(state.rate_carry);
      state.rate_carry -= whole;
      due += static_cast<std::uint64_t>(std::min(whole, kMostBirths));
    }
  }

  const std::uint64_t free_here =
      effect.capacity > state.particles.size() ? effect.capacity - state.particles.size() : 0;
  const auto count = static_cast<std::uint32_t>(std::min({due, free_here, std::uint64_t{room}}));
  if (count == 0) return 0;
  const float size_scale = std::cbrt(std::abs(glm::determinant(glm::mat3(world_from_local))));
  const glm::vec3 along = effect.velocity.kind == ParticleVelocity::Kind::AlongProperty
                              ? effect.property(effect.velocity.property, controls.properties)
                              : glm::vec3(0.0f);
  // A stream takes room for many at its first births, then doubles it up to the capacity, so
  // its births do not allocate step after step; a burst takes just what it bears.
  const std::size_t needed = state.particles.size() + count;
  if (needed > state.particles.capacity()) {
    const std::size_t grown = state.particles.capacity() > 0 ? 2 * state.particles.capacity()
                              : spawner.rate > 0.0f          ? kFirstStreamRoom
                                                             : 0;
    state.particles.reserve(
        std::max<std::size_t>(needed, std::min<std::size_t>(effect.capacity, grown)));
  }
  for (std::uint32_t i = 0; i < count; ++i)
    state.particles.push_back(born(state.random, effect, world_from_local, size_scale, along));
  return count;
}

}  // namespace engine::render
