#pragma once

namespace engine {
class App;
class World;
}  // namespace engine

namespace engine::render {

/// System, PostUpdate after transforms: starts new `ParticleEffectInstance`s and steps every
/// playing one by the frame's time, within the `ParticleBudget`.
void simulate_particles(World& world);

/// The `ParticleEffect` asset type, the `ParticleBudget` and `simulate_particles`. Add it after
/// the transform plugin, so particles are born where their entity is this frame.
struct ParticlePlugin {
  void build(App& app) const;
};

}  // namespace engine::render
