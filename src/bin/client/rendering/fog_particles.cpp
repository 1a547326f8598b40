/*
 * Simulates each fog machine's particles on the CPU. Once per update, the frame thread pairs every
 * particle system with its machine's pose and queues a job. The job emits the particles owed,
 * steps all of them and removes the dead. Jobs write only to their own system and share the clock
 * and wind read-only, which lets them run side by side. Random values come from hashing time,
 * index, id or position, so no generator state is kept.
 */
#include "src/bin/client/rendering/fog_particles.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/app/time.hpp"
#include "src/bin/client/rendering/fog_machine_pose.hpp"
#include "src/bin/client/rendering/fog_tasks.hpp"

namespace client::rendering::fog_machine {
namespace {

constexpr float kEmissionRate = 80.0f;  // particles per second
constexpr float kNozzleHeight = 0.2f;
constexpr float kNozzleRadius = 0.1f;
constexpr float kGroundHeight = 0.02f;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Appends `count` particles and does not check the limit itself; the caller caps `count` to the
// room left.
void emit(FogParticleSystem& system, const MachinePose& machine, std::uint32_t count,
          std::uint32_t t_ms) {
  const glm::vec3 up = machine.rotation * glm::vec3(0.0f, 1.0f, 0.0f);
  const glm::vec3 nozzle =
      machine.position + machine.rotation * glm::vec3(0.0f, kNozzleHeight, 0.0f);
  for (std::uint32_t i = 0; i < count; ++i) {
    float r[7];
    for (std::uint32_t k = 0; k < 7; ++k) r[k] = random_unit(t_ms + i + k);
    const float theta = r[0] * kTwoPi;
    // The radius is drawn evenly, not by area, so starting points crowd toward the nozzle's
    // centre.
    const float rho = r[1] * kNozzleRadius;
    // Both tilts lie within ±0.25 of an up component of 1, so the sum below is never zero and can
    // be normalised. The drawn speed, 0.5 to 10.5, then holds whatever the tilt.
    const float a = (r[2] - 0.5f) * 0.5f;
    const float b = (r[3] - 0.5f) * 0.5f;
    const float speed = 0.5f + r[4] * 10.0f;
    FogParticle particle;
    particle.position =
        nozzle + machine.rotation * glm::vec3(rho * std::cos(theta), 0.0f, rho * std::sin(theta));
    particle.velocity = glm::normalize(up + machine.rotation * glm::vec3(a, 0.0f, b)) * speed;
    particle.lifetime = 45.0f + r[5] * 15.0f;
    particle.size = 0.08f + r[6] * 0.07f;
    // Ids can repeat: the second particle of frame 10 and the first of frame 11 both get 11. They
    // serve for the swirl's sense and its jitter seed, not as keys.
    particle.id = system.frame_count + i;
    system.particles.push_back(particle);
  }
}

// Values shared by all particles of one job, worked out once so that the exponential, sine and
// cosine stay out of the particle loop. `wind` is a reference, so this must not outlive the update
// call.
struct StepInput {
  float dt;
  float elapsed;
  std::uint32_t elapsed_seed;  // saturating u32 of elapsed × 2
  std::uint32_t swirl_seed;    // saturating u32 of elapsed × 60
  float drag;                  // e^(−0.8 dt)
  float turn_cos, turn_sin;    // of the swirl's turn by 3 dt, the same for every particle
  const WindSettings& wind;
  glm::vec3 machine;
};

// Turns the horizontal velocity of a sinking particle around the machine and jitters it.
void swirl(FogParticle& particle, glm::vec3 p, glm::vec3& v, const StepInput& in) {
  const float fall = std::min(-v.y, 2.0f);
  // Even and odd ids turn opposite ways. Cosine is even and sine is odd, so flipping the sine's
  // sign is enough.
  const float sense = particle.id % 2 == 0 ? 1.0f : -1.0f;
  const float c = in.turn_cos, s = sense * in.turn_sin;  // cos and sin of sense × 3 dt
  v = {v.x * c - v.z * s, v.y, v.x * s + v.z * c};
  const float dx = p.x - in.machine.x, dz = p.z - in.machine.z;
  const float distance = std::sqrt(dx * dx + dz * dz);
  // Close to the machine's axis the outward direction is ill-defined and the division could be by
  // zero, so the push is left out.
  if (distance > 0.1f) {
    const float ux = dx / distance, uz = dz / distance;
    const float k = fall * 0.4f * in.dt;
    v.x += sense * k * -uz + 0.3f * k * ux;
    v.z += sense * k * ux + 0.3f * k * uz;
  }
  const std::uint32_t seed = particle.id * 2654435761u + in.swirl_seed;
  v.x += (random_unit(seed) - 0.5f) * 2.0f * fall * 0.3f * in.dt;
  v.z += (random_unit(seed + 7919u) - 0.5f) * 2.0f * fall * 0.3f * in.dt;
}

void step(FogParticle& particle, const StepInput& in) {
  // Ageing comes first, so a particle that expires now is left unmoved for the caller to drop.
  particle.age += in.dt;
  if (!particle.alive()) return;
  const glm::vec3 p = particle.position;
  glm::vec3 v = particle.velocity * in.drag;
  // Against the drag, this pull settles near 0.15 / 0.8 ≈ 0.19 m/s in still air, fast enough to
  // pass the 0.1 threshold for swirling.
  if (!particle.on_surface) v.y -= 0.15f * in.dt;
  const float wind_share = particle.on_surface ? 0.1f : 1.0f;
  v += in.wind.direction * in.wind.strength * 0.1f * in.dt * wind_share;
  const std::uint32_t s = saturating_u32(p.z * 50.0f + p.x * 100.0f) + in.elapsed_seed;
  v.x += (random_unit(s) - 0.5f) * in.wind.turbulence * in.dt;
  v.y += (random_unit(s + 1) - 0.5f) * in.wind.turbulence * 0.5f * in.dt;
  v.z += (random_unit(s + 2) - 0.5f) * in.wind.turbulence * in.dt;
  if (!particle.on_surface && v.y < -0.1f) swirl(particle, p, v, in);
  if (particle.on_surface) {
    const float into = glm::dot(v, particle.surface_normal);
    // Removes only the part that presses into the surface: with an upward normal, (1, -0.5, 0)
    // becomes (1, 0, 0) and the particle slides.
    if (into < 0.0f) v -= particle.surface_normal * into;
    v *= 0.25f;  // every frame, whatever its length
  }
  glm::vec3 position = p + v * in.dt;
  bool contact = particle.on_surface;
  if (position.y < kGroundHeight) {
    position.y = kGroundHeight;
    v.y = std::max(v.y, 0.0f);
    contact = true;
    // A particle already resting on another surface keeps that surface's normal.
    if (!particle.on_surface) {
      particle.on_surface = true;
      particle.surface_normal = {0.0f, 1.0f, 0.0f};
    }
  }
  const glm::vec3 moved = position - p;
  // Release needs both a move of over 1 cm (0.01² = 0.0001) and more than 0.1 m/s away from the
  // surface, so slow sliding does not detach it.
  if (contact && glm::dot(moved, moved) > 0.0001f && glm::dot(v, particle.surface_normal) > 0.1f)
    particle.on_surface = false;
  particle.size += 0.02f * in.dt;
  particle.position = position;
  particle.velocity = v;
}

}  // namespace

FogParticleSystem FogParticleSystem::with_capacity() {
  FogParticleSystem system;
  system.particles.reserve(kMaxFogParticles);
  system.displacement.reserve(kMaxFogParticles);
  system.cull_order.reserve(kMaxFogParticles);
  system.spatial_grid.reserve(kMaxFogParticles);
  return system;
}

std::uint32_t pcg_hash(std::uint32_t x) {
  const std::uint32_t s = x * 747796405u + 2891336453u;
  // The top four bits choose a shift of 4 to 19; the unsigned products are meant to wrap.
  const std::uint32_t w = ((s >> ((s >> 28u) + 4u)) ^ s) * 277803737u;
  return (w >> 22u) ^ w;
}

float random_unit(std::uint32_t x) {
  return static_cast<float>(pcg_hash(x)) * 0x1p-32f;
}

void update_fog_particles(engine::World& world) {
  const auto& time = world.resource<engine::Time>();
  const float dt = time.delta_seconds();
  const auto elapsed = static_cast<float>(time.elapsed_seconds());
  const WindSettings* wind_resource = world.get_resource<WindSettings>();
  const WindSettings wind = wind_resource ? *wind_resource : WindSettings{};
  const std::uint32_t t_ms = saturating_u32(elapsed * 1000.0f);
  struct Job {
    FogParticleSystem* system = nullptr;
    MachinePose machine;
  };
  auto batch = fog_task_batch<Job>(world, [&](const Job& job) {
    FogParticleSystem& system = *job.system;
    // The fraction carries over: at 60 frames per second 1.33 particles are owed per frame, so
    // three frames emit four.
    system.spawn_accumulator += kEmissionRate * dt;
    const float whole = std::max(std::trunc(system.spawn_accumulator), 0.0f);
    system.spawn_accumulator -= whole;
    // Particles killed by other passes still count here, as they are removed only further down.
    const std::size_t live = system.particles.size();
    const std::uint32_t owed = saturating_u32(whole);
    const auto room =
        static_cast<std::uint32_t>(live >= kMaxFogParticles ? 0 : kMaxFogParticles - live);
    // Whatever exceeds the room is dropped, not owed later, because the accumulator has already
    // been reduced.
    emit(system, job.machine, std::min(owed, room), t_ms);
    const StepInput in{dt,
                       elapsed,
                       saturating_u32(elapsed * 2.0f),
                       saturating_u32(elapsed * 60.0f),
                       std::exp(-0.8f * dt),
                       std::cos(3.0f * dt),
                       std::sin(3.0f * dt),
                       wind,
                       job.machine.position};
    // One pass steps every particle and closes up behind the dead, keeping the order.
    auto& particles = system.particles;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < particles.size(); ++i) {
      step(particles[i], in);
      if (!particles[i].alive()) continue;
      if (kept != i) particles[kept] = particles[i];
      ++kept;
    }
    particles.resize(kept);
  });
  for (auto [system, volume] : world.query<FogParticleSystem, const GroundFogVolume>()) {
    // Counted before the job is queued, since a full batch runs inside `add` and emission reads
    // this for the ids.
    system->frame_count += 1;
    const std::optional<MachinePose> machine = machine_pose(world, volume.machine);
    if (machine) batch.add(Job{&*system, *machine});
  }
  batch.run();
}

}  // namespace client::rendering::fog_machine
