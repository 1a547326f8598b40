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
#include <string_view>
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

/// Which way a particle starts moving: away from `center` (through its birth point), along
/// `direction` (its length ignored), or along the instance's vector property named `property`,
/// whose length counts (a speed of 1 launches at the property's length). The speed is drawn from
/// the effect's `speed`; all in the entity's space.
struct ParticleVelocity {
  enum class Kind : std::uint8_t { FromCenter, AlongDirection, AlongProperty };
  Kind kind = Kind::FromCenter;
  glm::vec3 center{0.0f};
  glm::vec3 direction{0.0f, 1.0f, 0.0f};
  std::string property;

  static ParticleVelocity from_center(glm::vec3 center) { return {Kind::FromCenter, center, {}}; }
  static ParticleVelocity along(glm::vec3 direction) {
    return {Kind::AlongDirection, {}, direction};
  }
  static ParticleVelocity along_property(std::string name) {
    return {Kind::AlongProperty, {}, {}, std::move(name)};
  }
};

/// A vector an instance may set for itself (see `EffectProperties`), with the value it has where
/// the instance sets none.
struct EffectProperty {
  std::string name;
  glm::vec3 default_value{0.0f};
};

/// A named per-particle value drawn at birth, for effects whose look or logic reads one.
struct ParticleAttribute {
  std::string name;
  FloatRange range;
};

struct EffectProperties;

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
  /// The vectors each instance may set for itself.
  std::vector<EffectProperty> properties;

  /// The value of property `name` for an instance with `values` (may be null): its own, else the
  /// declared default, else zero.
  glm::vec3 property(std::string_view name, const EffectProperties* values) const;
};

using ParticleEffectHandle = Handle<ParticleEffect>;

/// Plays an effect at the entity's `GlobalTransform`. The instance starts on the first frame it
/// is simulated; `seed` makes its random draws repeatable. `spawning` is its spawner's switch:
/// while off no particle is born, and those alive live out their lifetime.
struct ParticleEffectInstance {
  ParticleEffectHandle effect;
  std::optional<std::uint64_t> seed;
  bool spawning = true;
};

/// An instance's own values of its effect's properties, by name; set them every frame as the
/// emitter turns (an existing name is overwritten in place, without allocating).
struct EffectProperties {
  std::vector<std::pair<std::string, glm::vec3>> values;

  static EffectProperties with(std::string name, glm::vec3 value) {
    return {{{std::move(name), value}}};
  }
  const glm::vec3* get(std::string_view name) const {
    for (const auto& [key, value] : values)
      if (key == name) return &value;
    return nullptr;
  }
  void set(std::string_view name, glm::vec3 value) {
    for (auto& [key, current] : values) {
      if (key == name) {
        current = value;
        return;
      }
    }
    values.emplace_back(std::string(name), value);
  }
};

inline glm::vec3 ParticleEffect::property(std::string_view name,
                                          const EffectProperties* values) const {
  if (values)
    if (const glm::vec3* own = values->get(name)) return *own;
  for (const EffectProperty& declared : properties)
    if (declared.name == name) return declared.default_value;
  return glm::vec3(0.0f);
}

/// The images an instance draws with, one per texture slot of its effect.
struct EffectImages {
  std::vector<ImageHandle> images;
};

/// Resource: how many particles may live in all instances together.
struct ParticleBudget {
  std::uint32_t max_total = 20'000;
};

}  // namespace engine::render
