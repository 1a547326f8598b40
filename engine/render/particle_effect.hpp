#pragma once
// Particle effects: an asset that says how particles are born, move and look, and the component
// that plays one at an entity. Particles are simulated on the CPU in world space (they stay where
// they were born when the entity moves) and drawn as camera-facing textured quads blended over
// the scene.
//
//   ParticleEffect sparks;
//   sparks.capacity = 512;
//   sparks.spawner = ParticleSpawner::once(50);
//   sparks.speed = {8.0f, 15.0f};
//   commands.spawn(ParticleEffectInstance{effects.add(sparks)}, Transform::from_xyz(0, 1, 0));

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/common.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/render/image.hpp"

namespace engine::render {

/// A value drawn uniformly between `min` and `max` for each particle.
struct FloatRange {
  float min = 0.0f;
  float max = 0.0f;
};

/// A value over a particle's life: keys at life fractions 0 to 1, linear between them, the first
/// and last key's value before and after them.
template <class T>
struct Gradient {
  std::vector<std::pair<float, T>> keys;

  T sample(float fraction) const {
    if (keys.empty()) return T(1.0f);
    if (fraction <= keys.front().first) return keys.front().second;
    for (std::size_t i = 1; i < keys.size(); ++i) {
      if (fraction <= keys[i].first) {
        const auto& [t0, v0] = keys[i - 1];
        const auto& [t1, v1] = keys[i];
        float span = t1 - t0;
        return span > 0.0f ? glm::mix(v0, v1, (fraction - t0) / span) : v1;
      }
    }
    return keys.back().second;
  }
};

/// When particles are born: `burst` of them at once when the effect starts (again every `period`
/// seconds when that is positive), and `rate` per second for `duration` seconds (0: for ever).
struct ParticleSpawner {
  std::uint32_t burst = 0;
  float period = 0.0f;
  float rate = 0.0f;
  float duration = 0.0f;

  static ParticleSpawner once(std::uint32_t count) { return {count}; }
  static ParticleSpawner per_second(float rate, float duration = 0.0f) {
    return {0, 0.0f, rate, duration};
  }
};

/// Which way a particle starts moving: away from `center` (through its birth point), or along
/// `direction`; the speed is drawn from the effect's `speed`. Both in the entity's space.
struct ParticleVelocity {
  enum class Kind : std::uint8_t { FromCenter, AlongDirection };
  Kind kind = Kind::FromCenter;
  glm::vec3 center{0.0f};
  glm::vec3 direction{0.0f, 1.0f, 0.0f};

  static ParticleVelocity from_center(glm::vec3 center) { return {Kind::FromCenter, center, {}}; }
  static ParticleVelocity along(glm::vec3 direction) {
    return {Kind::AlongDirection, {}, direction};
  }
};

/// A named per-particle value drawn at birth, for effects whose look or logic reads one.
struct ParticleAttribute {
  std::string name;
  FloatRange range;
};

/// Asset: one kind of effect. Positions, directions and `spawn_radius` are in the entity's space
/// (its transform's scale scales them, the speeds and the sizes); `acceleration` is in world
/// space; `linear_drag` slows a particle by that fraction of its velocity per second.
struct ParticleEffect {
  std::string name;
  /// Most particles alive at once in one playing instance; births beyond it are dropped.
  std::uint32_t capacity = 1024;
  ParticleSpawner spawner;
  /// Particles are born uniformly inside a sphere of this radius (its whole volume).
  float spawn_radius = 0.0f;
  ParticleVelocity velocity;
  FloatRange speed;
  FloatRange lifetime{1.0f, 1.0f};
  std::optional<ParticleAttribute> attribute;
  glm::vec3 acceleration{0.0f};
  float linear_drag = 0.0f;
  /// Linear RGBA multiplied with the texture; alpha blends the quad over what is behind.
  Gradient<glm::vec4> color_over_life;
  /// Edge length of the quad in world units.
  Gradient<float> size_over_life;
  /// Names of the images an instance supplies, in `EffectImages` order; the first is drawn.
  std::vector<std::string> texture_slots;
};

using ParticleEffectHandle = Handle<ParticleEffect>;

/// Plays an effect at the entity's `GlobalTransform`. The instance starts on the first frame it
/// is simulated; `seed` makes its random draws repeatable.
struct ParticleEffectInstance {
  ParticleEffectHandle effect;
  std::optional<std::uint64_t> seed;
};

/// The images an instance draws with, one per texture slot of its effect.
struct EffectImages {
  std::vector<ImageHandle> images;
};

/// Resource: how many particles may live in all instances together.
struct ParticleBudget {
  std::uint32_t max_total = 20'000;
};

}  // namespace engine::render
