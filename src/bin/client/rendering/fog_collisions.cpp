/*
 * Moves fog particles out of surfaces, away from each other and out of the player's way. The world
 * pass casts rays and corrects position and velocity at once, within a ray budget for each fog
 * system. The pair pass sorts living particles into a grid, kills the surplus of crowded cells,
 * sums up the pushes and applies them at the end. The player pass changes velocities only. The
 * last two hand each fog system to a task batch as a separate item, so their work must stay within
 * that one system.
 */
#include "src/bin/client/rendering/fog_collisions.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/app/time.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/transform/transform.hpp"
#include "src/bin/client/rendering/fog_particles.hpp"
#include "src/bin/client/rendering/fog_tasks.hpp"
#include "src/protocol/ids.hpp"

namespace client::rendering::fog_machine {
namespace {

constexpr float kMinCheckSpeed = 0.05f;
constexpr std::uint32_t kRestingRecheckFrames = 30;
constexpr float kStandOff = 0.02f;
constexpr float kBounce = 1.5f;
// For a unit normal, a y above 0.5 means a slope of less than 60 degrees, which counts as floor.
constexpr float kFloorNormalY = 0.5f;
constexpr float kSupportRise = 0.1f;
constexpr float kSupportLength = 0.3f;
constexpr float kSnapWindow = 0.1f;
constexpr float kSeparation = 0.2f;
// A squared distance, like the value it is compared with. It keeps near-coincident pairs, which
// have no usable direction, out of the division.
constexpr float kMinPairDistance2 = 0.00001f;
constexpr float kPlayerReach = 0.7f;
constexpr float kPlayerHeightReach = 1.8f;
constexpr float kPlayerMinSpeed = 0.1f;

// Whether this frame's pass looks at the particle: moving ones always, resting ones every 30th
// frame, staggered by id.
bool wants_ray(const FogParticle& particle, std::uint32_t frame) {
  if (!particle.alive()) return false;
  // Applies to resting particles too, so one that has almost stopped gets no support check. It
  // also ensures that collide() does not divide by a zero speed.
  if (glm::dot(particle.velocity, particle.velocity) < kMinCheckSpeed * kMinCheckSpeed)
    return false;
  // A resting particle with id 7 is looked at in frames 23, 53 and so on, so the rechecks are
  // spread over the frames.
  return !particle.on_surface || (particle.id + frame) % kRestingRecheckFrames == 0;
}

void collide(FogParticle& particle, const engine::physics::PhysicsWorld& physics,
             const engine::physics::QueryFilter& filter, float dt) {
  const float speed = glm::length(particle.velocity);
  glm::vec3 direction = particle.velocity / speed;
  // A velocity that is not finite gives no usable direction; straight down is used instead.
  if (!std::isfinite(direction.x) || !std::isfinite(direction.y) || !std::isfinite(direction.z))
    direction = {0.0f, -1.0f, 0.0f};
  // Two frames of travel plus 4 cm. At speed 1 and a frame of 0.02 s the ray is 0.08 long, so a
  // surface is met before the particle gets through it.
  const float reach = speed * dt * 2.0f + 0.04f;
  if (auto hit = physics.cast_ray(particle.position, direction, reach, true, filter)) {
    // Puts the particle 2 cm short of the hit, measured back along its path and not along the
    // normal.
    particle.position = particle.position + direction * hit->distance + direction * -kStandOff;
    const float into = glm::dot(particle.velocity, hit->normal);
    // Only motion into the surface is changed. The factor 1.5 cancels it and returns half: an
    // inward speed of 2 makes into -2, adds 3 along the normal and leaves 1 outward. Motion along
    // the surface is kept.
    if (into < 0.0f) particle.velocity += hit->normal * into * -kBounce;
    if (hit->normal.y > kFloorNormalY) {
      particle.on_surface = true;
      particle.surface_normal = hit->normal;
    }
    return;
  }
  // Reached only when nothing lies ahead. A particle that rested on a floor may have slid off its
  // edge, so the ground below it is probed.
  if (!particle.on_surface) return;
  // Starting 0.1 above the particle finds the floor even if the particle has sunk slightly into
  // it. The 0.3 ray then reaches 0.2 below the particle.
  const glm::vec3 above = particle.position + glm::vec3(0.0f, kSupportRise, 0.0f);
  auto support = physics.cast_ray(above, {0.0f, -1.0f, 0.0f}, kSupportLength, true, filter);
  if (!support) {
    particle.on_surface = false;
    return;
  }
  particle.surface_normal = support->normal;
  // The ray's start height minus the distance is the floor, and 0.02 is added to hover above it.
  // At height 1.00 with a distance of 0.15 the floor is at 0.95 and the target 0.97. A target 0.1
  // or more away is not snapped to, but the particle still counts as resting.
  const float target = particle.position.y + kSupportRise - support->distance + kStandOff;
  if (std::abs(particle.position.y - target) < kSnapWindow) particle.position.y = target;
}

// Keeps the 8 oldest particles of a crowded cell (equal ages in index order) and kills the rest.
void cull_crowded(FogParticleSystem& system, std::span<const std::uint32_t> cell,
                  std::vector<std::uint32_t>& order) {
  order.assign(cell.begin(), cell.end());
  const auto& particles = system.particles;
  // The index breaks ties, so equal ages give the same survivors whatever order the cell lists
  // them in.
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (particles[a].age != particles[b].age) return particles[a].age > particles[b].age;
    return a < b;
  });
  for (std::size_t i = kMaxCellParticles; i < order.size(); ++i) system.particles[order[i]].kill();
}

}  // namespace

void update_fog_particle_collisions(engine::World& world) {
  const auto* physics = world.get_resource<engine::physics::PhysicsWorld>();
  if (!physics) return;
  const float dt = world.resource<engine::Time>().delta_seconds();
  for (auto [system, volume] :
       world.query<FogParticleSystem, engine::Opt<const GroundFogVolume>>()) {
    auto& particles = system->particles;
    const std::size_t count = particles.size();
    if (count == 0) continue;
    // Particles are born on the machine's top face; solid rays from there would hold them
    // inside its body, so the machine's own body is not in their way.
    engine::physics::QueryFilter filter;
    if (volume) filter.exclude(volume->machine);
    // The list may have shrunk since the cursor was stored, so it is wrapped to the current
    // length. The empty list was skipped above, which keeps the modulo valid.
    const std::size_t start = system->collision_cursor % count;
    const std::uint32_t frame = system->frame_count;
    std::size_t processed = 0;
    // From the cursor to the end of the list, then on from its start.
    std::size_t index = start;
    for (std::size_t offset = 0; offset < count && processed < kMaxRaysPerFrame; ++offset) {
      FogParticle& particle = particles[index];
      if (++index == count) index = 0;
      // Particles that need no ray don't use up the budget; the loop ends after one full round or
      // 200 rays.
      if (!wants_ray(particle, frame)) continue;
      collide(particle, *physics, filter, dt);
      ++processed;
    }
    system->collision_cursor = (start + processed) % count;
  }
}

void separate_fog_particles(FogParticleSystem& system) {
  auto& particles = system.particles;
  if (particles.size() < 2) return;
  FogSpatialGrid& grid = system.spatial_grid;
  grid.clear();
  for (std::uint32_t i = 0; i < particles.size(); ++i) {
    if (!particles[i].alive()) continue;
    const glm::vec3 cell = particles[i].position * system.inv_cell_size;
    // Rounding down keeps cells the same size across zero. With 0.3 m cells, -0.1 falls in cell
    // -1, while truncation would put it in cell 0 together with 0.1.
    grid.add(i, {floor_to_i32(cell.x), floor_to_i32(cell.y), floor_to_i32(cell.z)});
  }
  grid.finish();
  for (std::size_t c = 0; c < grid.cell_count(); ++c) {
    if (grid.cell(c).size() > kMaxCellParticles)
      cull_crowded(system, grid.cell(c), system.cull_order);
  }
  // Pushes are summed here and applied after the loops, so each pair is measured from the
  // positions at the start of the pass and not from half-moved ones.
  system.displacement.assign(particles.size(), glm::vec3(0.0f));
  std::size_t resolved = 0;
  for (std::size_t c = 0; c < grid.cell_count() && resolved < kMaxResolvedPairs; ++c) {
    const auto cell = grid.cell(c);
    // The grid is not rebuilt after the cull, so a crowded cell still shows its old size and may
    // list killed particles. It sits out this pass. Pairs are sought within a cell only, so
    // neighbours across a cell border are not pushed apart.
    if (cell.size() < 2 || cell.size() > kMaxCellParticles) continue;
    for (std::size_t i = 0; i < cell.size() && resolved < kMaxResolvedPairs; ++i) {
      for (std::size_t j = i + 1; j < cell.size() && resolved < kMaxResolvedPairs; ++j) {
        const glm::vec3 d = particles[cell[i]].position - particles[cell[j]].position;
        const float d2 = glm::dot(d, d);
        if (d2 <= kMinPairDistance2 || d2 >= kSeparation * kSeparation) continue;
        const float distance = std::sqrt(d2);
        // Each particle takes half of the gap: at a distance of 0.1 both move 0.05 and end 0.2
        // apart, unless other pairs move them too.
        const float push = (kSeparation - distance) * 0.5f;
        system.displacement[cell[i]] += d / distance * push;
        system.displacement[cell[j]] -= d / distance * push;
        ++resolved;
      }
    }
  }
  for (std::size_t i = 0; i < particles.size(); ++i)
    particles[i].position += system.displacement[i];
}

void update_particle_particle_collisions(engine::World& world) {
  auto batch = fog_task_batch<FogParticleSystem*>(
      world, [](FogParticleSystem* system) { separate_fog_particles(*system); });
  // The batch holds plain pointers into the world, so fog systems must not be added or removed
  // before run().
  for (auto [system] : world.query<FogParticleSystem>()) batch.add(&*system);
  batch.run();
}

void player_fog_interaction(engine::World& world) {
  auto player = world
                    .query<const engine::Transform, const engine::physics::LinearVelocity,
                           engine::With<quarvel::protocol::LocalPlayer>>()
                    .single();
  if (!player) return;
  const auto& [transform, velocity] = *player;
  const glm::vec3 at = transform.translation;
  const glm::vec3 v = velocity.value;
  const float speed = glm::length(v);
  if (speed < kPlayerMinSpeed) return;
  auto batch = fog_task_batch<FogParticleSystem*>(world, [&](FogParticleSystem* system) {
    for (FogParticle& particle : system->particles) {
      if (!particle.alive()) continue;
      const glm::vec3 p = particle.position;
      const float dy = std::abs(p.y - at.y);
      if (dy >= kPlayerHeightReach) continue;
      const float dx = p.x - at.x, dz = p.z - at.z;
      const float distance = std::sqrt(dx * dx + dz * dz);
      if (distance >= kPlayerReach) continue;
      // The weight falls linearly to zero at both reaches. A particle 0.35 away sideways and 0.9
      // in height gets 0.5 times 0.5, so 0.25.
      const float w = (1.0f - distance / kPlayerReach) * (1.0f - dy / kPlayerHeightReach);
      // Right at the player's axis there is no direction to push in, so +x is used and the
      // division by almost zero avoided.
      const glm::vec2 away =
          distance > 0.01f ? glm::vec2(dx, dz) / distance : glm::vec2(1.0f, 0.0f);
      // The second part of away is the z direction. With weight 0.25 and a player speed of 4, the
      // particle gains 0.5 outward plus 0.075 of the player's own velocity, which drags it along.
      particle.velocity.x += away.x * 0.5f * w * speed + v.x * 0.3f * w;
      particle.velocity.z += away.y * 0.5f * w * speed + v.z * 0.3f * w;
      // This is a height in the world, not relative to the player, so on raised ground the fog
      // gets no lift.
      if (p.y < 0.3f) particle.velocity.y += w * 0.1f * speed;
    }
  });
  for (auto [system] : world.query<FogParticleSystem>()) batch.add(&*system);
  batch.run();
}

}  // namespace client::rendering::fog_machine
