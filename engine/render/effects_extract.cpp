/*
 * Copies what the renderer needs for effects out of the world. extract_camera_effects fills one
 * camera's view, while extract_effects appends visible fog volumes and particle batches to the
 * frame and records the time step. Batches own their quads, so they do not refer back to the
 * particle state.
 */
#include "engine/render/effects_extract.hpp"

#include "engine/app/time.hpp"
#include "engine/render/particle_simulation.hpp"
#include "engine/render/volumetric_light.hpp"
#include "engine/transform/transform.hpp"

namespace engine::render {
namespace {

template <class C>
std::optional<C> optional_of(const World& world, Entity entity) {
  // An absent component becomes nullopt, which also clears any earlier value in the view field it
  // is assigned to.
  const C* component = world.get<C>(entity);
  return component ? std::optional<C>(*component) : std::nullopt;
}

}  // namespace

void extract_camera_effects(const World& world, Entity camera, CameraView& view) {
  view.skybox = optional_of<Skybox>(world, camera);
  view.environment_light = optional_of<GeneratedEnvironmentMapLight>(world, camera);
  view.auto_exposure = optional_of<AutoExposure>(world, camera);
  view.volumetric_fog = optional_of<VolumetricFog>(world, camera);
}

bool is_volumetric_light(const World& world, Entity entity) {
  return world.has<VolumetricLight>(entity);
}

void extract_effects(World& world, RenderFrame& frame) {
  auto visible = [&](Entity entity) {
    const InheritedVisibility* inherited = world.get<InheritedVisibility>(entity);
    const Visibility* own = world.get<Visibility>(entity);
    // InheritedVisibility decides alone when present. Without it the entity's own Visibility
    // counts, and an entity with neither is visible.
    return inherited ? inherited->visible : !own || *own != Visibility::Hidden;
  };
  for (auto [entity, volume, transform, layers] :
       world.query<Entity, const FogVolume, const GlobalTransform, Opt<const RenderLayers>>()) {
    if (!visible(entity)) continue;
    frame.fog_volumes.push_back({volume, transform.matrix, layers ? *layers : RenderLayers{}});
  }
  const Assets<ParticleEffect>* effects = world.get_resource<Assets<ParticleEffect>>();
  for (auto [entity, instance, state, images, layers] :
       world.query<Entity, const ParticleEffectInstance, const ParticleState,
                   Opt<const EffectImages>, Opt<const RenderLayers>>()) {
    const ParticleEffect* effect = effects ? effects->get(instance.effect) : nullptr;
    // Skips instances whose effect handle is stale or whose collection is absent, since the curves
    // below are read through effect.
    if (!effect || state.particles.empty() || !visible(entity)) continue;
    ParticleBatch batch;
    if (images && !images->images.empty()) batch.texture = images->images.front().id();
    batch.layers = layers ? *layers : RenderLayers{};
    batch.quads.reserve(state.particles.size());
    for (const Particle& p : state.particles) {
      // Age as a fraction of lifetime picks the point on both curves: age 0.5 of lifetime 2
      // samples at 0.25. A lifetime of zero or less samples at 1, avoiding the division.
      float life = p.lifetime > 0.0f ? p.age / p.lifetime : 1.0f;
      batch.quads.push_back({p.position, effect->size_over_life.sample(life) * p.size_scale,
                             effect->color_over_life.sample(life)});
    }
    frame.particles.push_back(std::move(batch));
  }
  if (const Time* time = world.get_resource<Time>()) frame.delta_seconds = time->delta_seconds();
}

}  // namespace engine::render
