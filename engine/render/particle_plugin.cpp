/*
 * Advances all playing particle effects by one frame. Instances without state first receive one,
 * then the particles alive everywhere are counted, and each instance is stepped with whatever room
 * the shared budget still has.
 */
#include "engine/render/particle_plugin.hpp"

#include <vector>

#include "engine/app/app.hpp"
#include "engine/app/time.hpp"
#include "engine/assets/asset_plugin.hpp"
#include "engine/ecs/world.hpp"
#include "engine/render/particle_simulation.hpp"
#include "engine/transform/transform.hpp"

namespace engine::render {

void simulate_particles(World& world) {
  const Assets<ParticleEffect>* effects = world.get_resource<Assets<ParticleEffect>>();
  if (!effects) return;
  const Time* time = world.get_resource<Time>();
  const float dt = time ? time->delta_seconds() : 0.0f;
  const ParticleBudget* budget = world.get_resource<ParticleBudget>();
  const std::uint32_t max_total = budget ? budget->max_total : ParticleBudget{}.max_total;

  // Instances get their state the first time they are seen, with a seed of their own.
  auto& started = world.local<std::vector<std::pair<Entity, ParticleState>>>();
  started.clear();
  std::uint64_t& serial = world.local<std::uint64_t>();
  // New states are gathered first and inserted after the loop, since inserting one changes which
  // entities this query matches.
  for (auto [entity, instance] :
       world.query<Entity, const ParticleEffectInstance, Without<ParticleState>>()) {
    ParticleState state;
    // The serial advances only for instances without a seed, so seeded ones do not shift the
    // others' draws.
    state.random =
        instance.seed ? *instance.seed : entity.bits() ^ (++serial * 0x9E3779B97F4A7C15ull);
    started.emplace_back(entity, std::move(state));
  }
  for (auto& [entity, state] : started) world.insert(entity, std::move(state));

  std::uint64_t live = 0;
  for (auto [state] : world.query<const ParticleState>()) live += state.particles.size();
  for (auto [instance, state, transform, properties] :
       world.query<const ParticleEffectInstance, ParticleState, const GlobalTransform,
                   Opt<const EffectProperties>>()) {
    const ParticleEffect* effect = effects->get(instance.effect);
    // The state stays as it was, and its particles still count towards the budget.
    if (!effect) continue;
    ParticleState& playing = *state;
    const std::size_t before = playing.particles.size();
    // The test keeps the unsigned subtraction from wrapping when the budget drops below the live
    // count: 19,990 alive of 20,000 leaves 10, while 20,500 leaves 0.
    const auto room = static_cast<std::uint32_t>(live < max_total ? max_total - live : 0);
    step_particles(playing, *effect, transform.matrix, dt, room, {instance.spawning, properties});
    // Keeps the total current within the pass, so room freed by one instance is open to the next:
    // 100 alive with this one going from 30 to 25 becomes 95.
    live = live - before + playing.particles.size();
  }
}

void ParticlePlugin::build(App& app) const {
  assets::init_asset<ParticleEffect>(app);
  app.init_resource<ParticleBudget>();
  app.add_systems(PostUpdate, system<simulate_particles>());
}

}  // namespace engine::render
