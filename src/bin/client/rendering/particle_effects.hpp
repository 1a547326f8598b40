#pragma once
// The four named one-shot particle effects server scripts spawn ("sparks", "explosion", "smoke",
// "impact"), the soft round particle image every client effect draws with, the spawner by name
// and the clean-up of effects whose time is up.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <glm/vec3.hpp>

#include "engine/app/app.hpp"
#include "engine/render/image.hpp"
#include "engine/render/particle_effect.hpp"

namespace client::rendering {

// Resource: the shared particle image and the effects by name, both made on the first frame.
struct ParticleEffectAssets {
  std::optional<engine::render::ImageHandle> texture;
  std::map<std::string, engine::render::ParticleEffectHandle, std::less<>> effects;
};

// On every entity `spawn_particle_effect` made.
struct SpawnedParticleEffect {
  std::string effect_type;
  float spawn_time = 0.0f;  // game-clock seconds
  float lifetime = 0.0f;
};

// The 64×64 white disc whose alpha falls smoothly from 254 in the middle to 0 at its rim
// (8-bit sRGB RGBA, rows top first).
engine::render::Image particle_image();

// Every frame: builds the image and the four effects once.
void setup_particle_effects(engine::World& world);
// Spawns the named effect at `position` with uniform `scale`; an unknown name is only warned
// about. `now` is the game clock's elapsed seconds.
void spawn_particle_effect(engine::Commands& commands, const ParticleEffectAssets& assets,
                           std::string_view effect_type, glm::vec3 position, float scale,
                           float now);
// Every frame: despawns effects older than their lifetime.
void cleanup_particle_effects(engine::World& world);

struct ParticleEffectsPlugin {
  void build(engine::App& app) const;
};

}  // namespace client::rendering
