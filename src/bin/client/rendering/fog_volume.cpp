/*
 * Gives each fog machine a volumetric fog entity and shapes it to the machine's particles.
 * Start-up bakes one noise texture that all volumes share. A newly marked machine gets an entity
 * holding the volume and an empty particle system, and the texture handle is filled in when the
 * new volume is noticed. From then on, each update fits a box around the particles, eases the
 * transform toward it and recomputes density and noise offset from the elapsed time. Cleanup
 * removes fog and debug spheres whose machine no longer carries the marker.
 */
#include "src/bin/client/rendering/fog_volume.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <unordered_set>

#include "engine/app/time.hpp"
#include "engine/ecs/name.hpp"
#include "engine/log/log.hpp"
#include "engine/render/visibility.hpp"
#include "engine/render/volumetric_fog.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/color.hpp"
#include "src/bin/client/rendering/fog_debug.hpp"
#include "src/bin/client/rendering/fog_machine_pose.hpp"
#include "src/bin/client/rendering/fog_tasks.hpp"

namespace client::rendering::fog_machine {
namespace {

constexpr std::string_view kLog = "client::rendering::fog_machine";
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kMargin = 0.5f;
constexpr float kMaxReach = 15.0f;   // from the cloud's mean, in x and z
// The fade-in therefore takes ten seconds.
constexpr float kFadeInRate = 0.1f;  // of full density per second
constexpr float kFullDensityParticles = 500.0f;

using engine::render::FogVolume;

// A phase from the wall clock, so machines placed together do not pulse together.
float wall_clock_phase() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  // A clock set before the epoch would give a negative remainder and a phase outside [0, 2π).
  if (ns < 0) return 0.0f;
  // Only the nanoseconds within a 10,000 ns window count: a remainder of 2500 gives a quarter
  // turn.
  return static_cast<float>(ns % 10000) / 10000.0f * kTwoPi;
}

FogVolume fog_volume_at_spawn() {
  FogVolume volume;
  volume.fog_color = engine::ui::Color::srgb(0.85f, 0.88f, 0.92f).vec4();
  // Zero density keeps the new volume invisible until it has particles to be fitted around; the
  // texture is likewise filled in later by `assign_fog_noise_texture`.
  volume.density_factor = 0.0f;
  volume.density_texture.reset();
  volume.density_texture_offset = glm::vec3(0.0f);
  volume.absorption = 0.1f;
  volume.scattering = 0.2f;
  volume.scattering_asymmetry = 0.5f;
  volume.light_tint = glm::vec4(1.0f);
  volume.light_intensity = 1.0f;
  return volume;
}

float mix(float a, float b, float s) {
  return a + (b - a) * s;
}

}  // namespace

// Fixed pseudo-random value in [-1, 1] for a lattice point. The products are done unsigned because
// signed overflow would be undefined, and negative coordinates simply wrap.
float lattice_hash(std::int32_t ix, std::int32_t iy, std::int32_t iz) {
  auto n = static_cast<std::int32_t>(static_cast<std::uint32_t>(ix) * 374761393u +
                                     static_cast<std::uint32_t>(iy) * 668265263u +
                                     static_cast<std::uint32_t>(iz) * 1274126177u);
  n = static_cast<std::int32_t>(static_cast<std::uint32_t>(n ^ (n >> 13)) * 1274126177u);
  return static_cast<float>(n) * 0x1p-31f;
}

// Blends the hashes of the eight lattice points around `p`, along x, then y, then z. Coordinates
// must stay well inside the i32 range, as the corner offsets are added to signed integers.
float value_noise(glm::vec3 p) {
  const std::int32_t ix = floor_to_i32(p.x), iy = floor_to_i32(p.y), iz = floor_to_i32(p.z);
  const glm::vec3 f = p - glm::floor(p);
  // Smoothstep has zero slope at 0 and 1, so neighbouring cells join without a crease; a fraction
  // of 0.25 becomes 0.15625.
  const glm::vec3 s = f * f * (3.0f - 2.0f * f);
  auto corner = [&](std::int32_t dx, std::int32_t dy, std::int32_t dz) {
    return lattice_hash(ix + dx, iy + dy, iz + dz);
  };
  const float x00 = mix(corner(0, 0, 0), corner(1, 0, 0), s.x);
  const float x10 = mix(corner(0, 1, 0), corner(1, 1, 0), s.x);
  const float x01 = mix(corner(0, 0, 1), corner(1, 0, 1), s.x);
  const float x11 = mix(corner(0, 1, 1), corner(1, 1, 1), s.x);
  return mix(mix(x00, x10, s.y), mix(x01, x11, s.y), s.z);
}

engine::render::Image fog_noise_image() {
  engine::render::Image image;
  image.width = image.height = image.depth = kFogNoiseSize;
  image.dimension = engine::render::ImageDimension::D3;
  image.format = engine::render::ImageFormat::Rgba8Unorm;
  image.sampler = engine::render::ImageSampler{};  // repeat, linear everywhere
  image.pixels.reserve(static_cast<std::size_t>(kFogNoiseSize) * kFogNoiseSize * kFogNoiseSize * 4);
  constexpr float kScale = 1.0f / kFogNoiseSize * 4.0f;  // four lattice cells across
  // x varies fastest, then y, then z, so the pixels are appended row by row and slice by slice.
  for (std::uint32_t z = 0; z < kFogNoiseSize; ++z) {
    for (std::uint32_t y = 0; y < kFogNoiseSize; ++y) {
      for (std::uint32_t x = 0; x < kFogNoiseSize; ++x) {
        const glm::vec3 p = glm::vec3(x, y, z) * kScale;
        float h = 0.0f, amplitude = 0.5f, frequency = 1.0f;
        // Each octave halves the amplitude and doubles the frequency, giving 4, 8, 16 and 32 cells
        // across. The amplitudes add up to 0.9375, so `h` stays within ±0.9375 and the bytes
        // between about 7 and 247.
        for (int octave = 0; octave < 4; ++octave) {
          h += value_noise(p * frequency) * amplitude;
          amplitude *= 0.5f;
          frequency *= 2.0f;
        }
        const auto byte =
            static_cast<std::uint8_t>(std::clamp((h * 0.5f + 0.5f) * 255.0f, 0.0f, 255.0f));
        // The same value goes into all four channels, so it does not matter which one is sampled.
        image.pixels.insert(image.pixels.end(), 4, byte);
      }
    }
  }
  return image;
}

std::optional<FogBox> fit_fog_box(std::span<const FogParticle> particles) {
  // Without particles the means would divide by zero and the bounds would stay infinite.
  if (particles.empty()) return std::nullopt;
  glm::vec3 low(std::numeric_limits<float>::infinity());
  glm::vec3 high(-std::numeric_limits<float>::infinity());
  float sum_x = 0.0f, sum_z = 0.0f;
  for (const FogParticle& particle : particles) {
    low = glm::min(low, particle.position - particle.size);
    high = glm::max(high, particle.position + particle.size);
    sum_x += particle.position.x;
    sum_z += particle.position.z;
  }
  const float count = static_cast<float>(particles.size());
  const float mean_x = sum_x / count, mean_z = sum_z / count;
  // The reach around the mean stops a few stragglers from stretching the box: with the mean at x =
  // 0 and a particle at x = 40, the box still ends at 15. The bottom never goes below y = 0.
  const glm::vec3 from(std::max(mean_x - kMaxReach, low.x - kMargin),
                       std::max(low.y - kMargin, 0.0f),
                       std::max(mean_z - kMaxReach, low.z - kMargin));
  const glm::vec3 to(std::min(mean_x + kMaxReach, high.x + kMargin), high.y + kMargin,
                     std::min(mean_z + kMaxReach, high.z + kMargin));
  // The minimum size widens a thin box about its centre, which stays where it was.
  return FogBox{(from + to) * 0.5f, glm::max(to - from, glm::vec3(1.0f, 0.5f, 1.0f))};
}

// Fade-in and particle count multiply the base density, and a slow pulse is added. Five seconds
// after spawning, 250 particles at base 0.08 give 0.08 × 0.5 × 0.5 = 0.02, plus or minus 0.01.
float fog_density(const GroundFogVolume& volume, std::size_t count, float elapsed) {
  const float fade = std::min(kFadeInRate * (elapsed - volume.spawn_time), 1.0f);
  const float fill = std::min(static_cast<float>(count) / kFullDensityParticles, 1.0f);
  // The phase is in radians before the factor 0.3; one pulse lasts 2π / 0.15, about 42 seconds.
  const float pulse = 0.01f * std::sin(0.3f * (0.5f * elapsed + volume.phase));
  // Early in the fade-in the pulse outweighs the rest; the renderer gets no negative density.
  return std::max(volume.base_density * fade * fill + pulse, 0.0f);
}

// Worked out afresh from `elapsed`, with nothing accumulated between frames. Each axis is a rate,
// wind plus wobble scaled by 0.3 plus the volume's own drift, times the elapsed time. With default
// settings the x rate centres on 0.1 × 0.3 × 0.3 + 0.01 = 0.019 per second.
glm::vec3 fog_noise_offset(const GroundFogVolume& volume, const WindSettings& wind, float elapsed) {
  const float phase = volume.phase;
  const glm::vec3 drift = volume.noise_drift;
  const float x =
      ((wind.direction.x * wind.strength + std::sin(0.3f * elapsed + phase) * wind.turbulence) *
           0.3f +
       drift.x) *
      elapsed;
  const float y =
      ((wind.direction.y * wind.strength + std::cos(0.2f * elapsed) * wind.turbulence * 0.3f) *
           0.3f +
       drift.y) *
          elapsed +
      0.01f * std::sin(0.2f * (0.5f * elapsed + phase));
  const float z = ((wind.direction.z * wind.strength +
                    std::sin(0.7f * phase + 0.4f * elapsed) * wind.turbulence) *
                       0.3f +
                   drift.z) *
                  elapsed;
  return {x, y, z};
}

void setup_fog_noise_texture(engine::World& world) {
  auto textures = world.resource_mut<FogNoiseTextures>();
  // A handle that is already present is kept, so running this again neither bakes nor adds a
  // second image.
  if (textures->noise_texture) return;
  textures->noise_texture =
      world.resource_mut<engine::render::Assets<engine::render::Image>>()->add(fog_noise_image());
  engine::log::info(kLog, "Generated 3D fog noise texture");
}

void spawn_fog_for_machines(engine::World& world) {
  std::vector<std::pair<engine::Entity, MachinePose>> fresh;
  for (auto [machine] : world.query<engine::Entity, engine::Added<FogMachineFog>>()) {
    if (auto pose = machine_pose(world, machine)) fresh.emplace_back(machine, *pose);
  }
  // On most frames no machine is new, and this skips building the set below.
  if (fresh.empty()) return;
  std::unordered_set<engine::Entity> fogged;
  for (auto [volume] : world.query<const GroundFogVolume>()) fogged.insert(volume.machine);
  // Keeps it to one volume per machine, for instance when the marker is added again to a machine
  // that already has fog.
  std::erase_if(fresh, [&](const auto& found) { return fogged.contains(found.first); });
  const auto elapsed = static_cast<float>(world.resource<engine::Time>().elapsed_seconds());
  for (const auto& [machine, pose] : fresh) {
    GroundFogVolume volume;
    volume.machine = machine;
    volume.phase = wall_clock_phase();
    volume.spawn_time = elapsed;
    // Only x and z come from the machine. The height of 1 is a starting value that the fitting
    // pass eases toward the cloud.
    engine::Transform transform =
        engine::Transform::from_xyz(pose.position.x, 1.0f, pose.position.z);
    transform.scale = {1.0f, 0.5f, 1.0f};
    world.commands().spawn(engine::Name{"GroundFogVolume"}, volume,
                           FogParticleSystem::with_capacity(), fog_volume_at_spawn(), transform,
                           engine::render::Visibility::Inherited);
    engine::log::info(kLog, "Spawned ground fog volume with CPU particles for fog machine {}",
                      machine);
  }
}

void assign_fog_noise_texture(engine::World& world) {
  const auto& textures = world.resource<FogNoiseTextures>();
  if (!textures.noise_texture) return;
  // The filter limits this to volumes just added, so existing ones are not rewritten every frame.
  for (auto [volume] : world.query<FogVolume, engine::Added<GroundFogVolume>>())
    volume->density_texture = *textures.noise_texture;
}

void update_fog_volume_from_particles(engine::World& world) {
  const auto& time = world.resource<engine::Time>();
  // Share of the way to the new box covered this frame: at 0.016 seconds it is 3.2%, so the volume
  // trails the cloud instead of jumping as particles come and go.
  const float smoothing = 2.0f * time.delta_seconds();
  const auto elapsed = static_cast<float>(time.elapsed_seconds());
  const WindSettings* wind_resource = world.get_resource<WindSettings>();
  const WindSettings wind = wind_resource ? *wind_resource : WindSettings{};
  struct Job {
    FogVolume* volume = nullptr;
    engine::Transform* transform = nullptr;
    const GroundFogVolume* ground = nullptr;
    const FogParticleSystem* system = nullptr;
  };
  auto batch = fog_task_batch<Job>(world, [&](const Job& job) {
    // Dereferenced without a check because the loop below queues only systems that have particles.
    const FogBox box = *fit_fog_box(job.system->particles);
    engine::Transform& transform = *job.transform;
    transform.translation = box.centre * smoothing + transform.translation * (1.0f - smoothing);
    transform.scale = box.size * smoothing + transform.scale * (1.0f - smoothing);
    // The fitted box is aligned to the world axes, so the volume must carry no rotation.
    transform.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    job.volume->density_factor = fog_density(*job.ground, job.system->particles.size(), elapsed);
    job.volume->density_texture_offset = fog_noise_offset(*job.ground, wind, elapsed);
  });
  for (auto [volume, transform, ground, system] :
       world.query<FogVolume, engine::Transform, const GroundFogVolume,
                   engine::Opt<const FogParticleSystem>>()) {
    // A system without particles leaves its volume as it was.
    if (!system || system->particles.empty()) continue;
    batch.add(Job{&*volume, &*transform, &ground, system});
  }
  // Runs the jobs left over; `add` has already run each full batch. The lambda refers to locals of
  // this function, so nothing may stay queued on return.
  batch.run();
}

void cleanup_orphaned_fog(engine::World& world) {
  std::vector<engine::Entity> orphans;
  for (auto [entity, volume] : world.query<engine::Entity, const GroundFogVolume>()) {
    // The test is for the marker, so fog also goes when a machine merely loses `FogMachineFog`.
    if (!world.has<FogMachineFog>(volume.machine)) orphans.push_back(entity);
  }
  for (auto [entity, sphere] : world.query<engine::Entity, const FogParticleDebugMesh>()) {
    if (!world.has<FogMachineFog>(sphere.machine)) orphans.push_back(entity);
  }
  // Despawning waits until both queries are finished, so the entities are not removed while being
  // iterated.
  for (engine::Entity orphan : orphans) world.commands().entity(orphan).despawn();
}

}  // namespace client::rendering::fog_machine
