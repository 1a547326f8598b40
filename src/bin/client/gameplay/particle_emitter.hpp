#pragma once
// The gameplay particle emitters (exhaled smoke, urine streams): an entity playing an effect
// with the shared particle image, steered by its "velocity_dir" and switched off to let its
// particles finish.

#include <cstdint>
#include <string>
#include <utility>

#include <glm/vec3.hpp>

#include "engine/ecs/name.hpp"
#include "engine/ecs/world.hpp"
#include "engine/render/particle_effect.hpp"
#include "engine/transform/transform.hpp"
#include "src/bin/client/rendering/particle_effects.hpp"

namespace client::gameplay {

inline constexpr const char* kVelocityDir = "velocity_dir";

// An effect born at `rate` a second without end, launched along its emitter's "velocity_dir"
// (-Z unless set) and drawn with the shared particle image.
inline engine::render::ParticleEffect steered_effect(std::string name, std::uint32_t capacity,
                                                     float rate) {
  engine::render::ParticleEffect effect;
  effect.name = std::move(name);
  effect.capacity = capacity;
  effect.spawner = engine::render::ParticleSpawner::per_second(rate);
  effect.properties = {{kVelocityDir, {0.0f, 0.0f, -1.0f}}};
  effect.velocity = engine::render::ParticleVelocity::along_property(kVelocityDir);
  effect.texture_slots = {"particle_texture"};
  return effect;
}

// Queues an emitter of `effect` at `position`, launching along `velocity_dir`, with `marker`.
template <class Marker>
engine::Entity spawn_emitter(engine::Commands& commands, std::string name,
                             const engine::render::ParticleEffectHandle& effect,
                             const rendering::ParticleEffectAssets* shared, glm::vec3 velocity_dir,
                             glm::vec3 position, Marker marker) {
  engine::render::EffectImages images;
  if (shared && shared->texture) images.images.push_back(*shared->texture);
  return commands
      .spawn(engine::Name{std::move(name)}, engine::render::ParticleEffectInstance{effect},
             std::move(images), engine::render::EffectProperties::with(kVelocityDir, velocity_dir),
             engine::Transform::from_translation(position), std::move(marker))
      .id();
}

// Moves an emitter and turns its launch direction, each only where the entity still has it.
inline void steer_emitter(engine::World& world, engine::Entity emitter, glm::vec3 position,
                          glm::vec3 velocity_dir) {
  if (auto transform = world.get_mut<engine::Transform>(emitter)) transform->translation = position;
  if (auto properties = world.get_mut<engine::render::EffectProperties>(emitter))
    properties->set(kVelocityDir, velocity_dir);
}

// No new particles from `emitter`; those alive finish their lifetime.
inline void switch_off_emitter(engine::World& world, engine::Entity emitter) {
  if (auto instance = world.get_mut<engine::render::ParticleEffectInstance>(emitter))
    instance->spawning = false;
}

}  // namespace client::gameplay
