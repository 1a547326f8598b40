/*
 * Provides short-lived particle bursts that are chosen by name. A table of specs is turned once
 * into shared effect assets plus one soft round texture, kept in ParticleEffectAssets;
 * spawn_particle_effect then creates an entity that refers to them and carries its start time and
 * lifetime. cleanup_particle_effects removes the entity when that time has passed. Spawning has an
 * effect only after set-up has run, and the start time passed in must come from the same clock
 * that the clean-up reads.
 */
#include "src/bin/client/rendering/particle_effects.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/app/time.hpp"
#include "engine/ecs/name.hpp"
#include "engine/log/log.hpp"
#include "engine/render/particle_plugin.hpp"
#include "engine/transform/transform.hpp"

namespace client::rendering {
namespace {

using engine::render::FloatRange;
using engine::render::ParticleEffect;
using engine::render::ParticleSpawner;
using engine::render::ParticleVelocity;

constexpr std::string_view kLog = "client::rendering::particle_effects";

// Field order matters, because effect_specs fills this by position: neighbouring fields of the
// same type, such as speed, lifetime and value, would swap without a compile error.
struct EffectSpec {
  const char* name;
  std::uint32_t capacity;
  std::uint32_t burst;
  float radius;
  glm::vec3 center;
  FloatRange speed;
  FloatRange lifetime;
  FloatRange value;
  glm::vec3 acceleration;
  float drag;
  // Both gradients are keyed by the fraction of a particle's life, from 0 at birth to 1 at its
  // end. All four colour gradients finish with alpha 0, so particles fade out rather than vanish.
  engine::render::Gradient<glm::vec4> color;
  engine::render::Gradient<float> size;
};

// Each name is also the key for lookups in spawn_particle_effect and entity_lifetime. A new effect
// whose particles may live for 2 seconds or more needs its own line in entity_lifetime, or its
// entity goes too early.
std::vector<EffectSpec> effect_specs() {
  using glm::vec4;
  return {
      {"sparks",
       512,
       50,
       0.1f,
       {0, 0, 0},
       {8, 15},
       {0.3f, 0.8f},
       {0.02f, 0.06f},
       {0, -15, 0},
       2.0f,
       {{{0.0f, vec4(1, 0.9f, 0.3f, 1)},
         {0.3f, vec4(1, 0.5f, 0.1f, 1)},
         {0.7f, vec4(0.8f, 0.2f, 0.05f, 0.8f)},
         {1.0f, vec4(0.3f, 0.1f, 0, 0)}}},
       {{{0.0f, 1.0f}, {1.0f, 0.2f}}}},
      {"explosion",
       1024,
       100,
       0.3f,
       {0, 0, 0},
       {10, 25},
       {0.5f, 1.2f},
       {0.1f, 0.3f},
       {0, -8, 0},
       3.0f,
       {{{0.0f, vec4(1, 1, 0.8f, 1)},
         {0.1f, vec4(1, 0.8f, 0.2f, 1)},
         {0.3f, vec4(1, 0.4f, 0.05f, 0.9f)},
         {0.6f, vec4(0.6f, 0.15f, 0, 0.6f)},
         {1.0f, vec4(0.2f, 0.05f, 0, 0)}}},
       {{{0.0f, 0.5f}, {0.2f, 1.2f}, {1.0f, 0.1f}}}},
      {"smoke",
       256,
       30,
       0.2f,
       {0, 2, 0},
       {0.5f, 2},
       {1.5f, 3},
       {0.2f, 0.5f},
       {0, 1, 0},
       1.5f,
       {{{0.0f, vec4(0.5f, 0.5f, 0.5f, 0.6f)},
         {0.5f, vec4(0.4f, 0.4f, 0.4f, 0.4f)},
         {1.0f, vec4(0.3f, 0.3f, 0.3f, 0)}}},
       {{{0.0f, 0.5f}, {0.5f, 1.5f}, {1.0f, 2.5f}}}},
      {"impact",
       256,
       25,
       0.05f,
       {0, 1, 0},
       {3, 8},
       {0.2f, 0.5f},
       {0.02f, 0.08f},
       {0, -20, 0},
       3.0f,
       {{{0.0f, vec4(0.7f, 0.6f, 0.5f, 0.8f)},
         {0.5f, vec4(0.5f, 0.45f, 0.4f, 0.5f)},
         {1.0f, vec4(0.3f, 0.25f, 0.2f, 0)}}},
       {{{0.0f, 1.0f}, {1.0f, 0.3f}}}},
  };
}

ParticleEffect build_effect(const EffectSpec& spec) {
  ParticleEffect effect;
  effect.name = spec.name;
  effect.capacity = spec.capacity;
  // The burst is emitted once and stays well below the capacity, for example 100 of 1024 for the
  // explosion.
  effect.spawner = ParticleSpawner::once(spec.burst);
  effect.spawn_radius = spec.radius;
  effect.velocity = ParticleVelocity::from_center(spec.center);
  effect.speed = spec.speed;
  effect.lifetime = spec.lifetime;
  effect.attribute = engine::render::ParticleAttribute{"f32_0", spec.value};
  effect.acceleration = spec.acceleration;
  effect.linear_drag = spec.drag;
  effect.color_over_life = spec.color;
  effect.size_over_life = spec.size;
  // The single slot is filled by the one image that spawn_particle_effect puts into EffectImages.
  effect.texture_slots = {"particle_texture"};
  return effect;
}

// How long an effect's entity lives; longer than any of its particles.
float entity_lifetime(std::string_view effect_type) {
  // Each value is the upper end of the effect's lifetime range plus some slack: smoke particles
  // last up to 3 s, so 3.5; explosion 1.2, so 1.5; sparks 0.8, so 1.0; impact 0.5, so 0.8.
  if (effect_type == "smoke") return 3.5f;
  if (effect_type == "explosion") return 1.5f;
  if (effect_type == "sparks") return 1.0f;
  if (effect_type == "impact") return 0.8f;
  return 2.0f;
}

}  // namespace

engine::render::Image particle_image() {
  constexpr int kSize = 64;
  engine::render::Image image;
  image.width = image.height = kSize;
  image.format = engine::render::ImageFormat::Rgba8Srgb;
  image.pixels.resize(kSize * kSize * 4);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // The half pixel moves the sample to the pixel's centre, so offsets run from -31.5 to 31.5
      // and the disc is symmetric. Corner pixels lie beyond the radius and are clamped to d = 1,
      // which leaves them transparent.
      float dx = static_cast<float>(x) - 32.0f + 0.5f;
      float dy = static_cast<float>(y) - 32.0f + 0.5f;
      float d = std::min(std::sqrt(dx * dx + dy * dy) / 32.0f, 1.0f);
      float alpha = 0.0f;
      if (d < 1.0f) {
        float t = 1.0f - d;
        // A smoothstep falloff, flat at both the centre and the rim, so no hard edge shows.
        // Halfway out, t = 0.5 gives 127.5, stored as 127; the four middle pixels reach 254.
        alpha = std::clamp(255.0f * t * t * (3.0f - 2.0f * t), 0.0f, 255.0f);
      }
      std::uint8_t* pixel = &image.pixels[(y * kSize + x) * 4];
      // Colour stays white even where alpha is 0, so the tint comes from the effect's gradient and
      // texture filtering brings in no dark fringe.
      pixel[0] = pixel[1] = pixel[2] = 255;
      pixel[3] = static_cast<std::uint8_t>(alpha);
    }
  }
  return image;
}

void setup_particle_effects(engine::World& world) {
  auto assets = world.resource_mut<ParticleEffectAssets>();
  // The system runs on every update; a filled map marks the work as done, so the texture and
  // effects are added once.
  if (!assets->effects.empty()) return;
  engine::log::info(kLog, "Initializing particle effect assets...");
  assets->texture =
      world.resource_mut<engine::render::Assets<engine::render::Image>>()->add(particle_image());
  auto effects = world.resource_mut<engine::render::Assets<ParticleEffect>>();
  for (const EffectSpec& spec : effect_specs())
    assets->effects.emplace(spec.name, effects->add(build_effect(spec)));
  std::vector<std::string> names;
  for (const auto& [name, handle] : assets->effects) names.push_back(fmt::format("\"{}\"", name));
  engine::log::info(kLog, "Particle effects initialized: [{}]", fmt::join(names, ", "));
}

void spawn_particle_effect(engine::Commands& commands, const ParticleEffectAssets& assets,
                           std::string_view effect_type, glm::vec3 position, float scale,
                           float now) {
  auto found = assets.effects.find(effect_type);
  // This is also the path taken when set-up has not run yet, since the map is then empty. Nothing
  // is spawned and the caller gets no result to check.
  if (found == assets.effects.end()) {
    engine::log::warn(kLog, "Unknown particle effect type: '{}'", effect_type);
    return;
  }
  const float lifetime = entity_lifetime(effect_type);
  engine::log::info(kLog, "Spawning particle effect '{}' at [{}, {}, {}] (scale: {})", effect_type,
                    position.x, position.y, position.z, scale);
  engine::render::EffectImages images;
  if (assets.texture) images.images.push_back(*assets.texture);
  engine::Transform transform = engine::Transform::from_translation(position);
  transform.scale = glm::vec3(scale);
  commands.spawn(engine::Name{"ParticleEffect_" + std::string(effect_type)},
                 engine::render::ParticleEffectInstance{found->second}, std::move(images),
                 transform, SpawnedParticleEffect{std::string(effect_type), now, lifetime});
}

void cleanup_particle_effects(engine::World& world) {
  const float now = static_cast<float>(world.resource<engine::Time>().elapsed_seconds());
  std::vector<engine::Entity> expired;
  for (auto [entity, effect] : world.query<engine::Entity, const SpawnedParticleEffect>()) {
    // The comparison is strict: smoke spawned at 10.0 stays until the clock is past 13.5. Expired
    // entities are collected first and despawned after the query has ended.
    if (now - effect.spawn_time > effect.lifetime) expired.push_back(entity);
  }
  for (engine::Entity entity : expired) world.commands().entity(entity).despawn_recursive();
}

void ParticleEffectsPlugin::build(engine::App& app) const {
  // The particle plugin may have been added by another part of the program, so it is added here
  // only if absent. The resource is created before the systems are registered, because set-up
  // expects it to exist.
  if (!app.has_plugin<engine::render::ParticlePlugin>())
    app.add_plugins(engine::render::ParticlePlugin{});
  app.init_resource<ParticleEffectAssets>();
  app.add_systems(engine::Update,
                  engine::systems<setup_particle_effects, cleanup_particle_effects>());
}

}  // namespace client::rendering
