// The cost of the effect passes on top of a plain scene, 640x360 headless on the software
// driver: a 100 m grey ground under a 50,000 lux sun seen from (0, 12, 35), EV100 15, ACES. Runs:
// the plain scene; with 20,000 particles (20 effects of 1,000 soft discs, 0.5 m, blended); with a
// 20 x 6 x 20 m fog volume marched in 64 steps and lit by the sun and a volumetric spot with its
// shadow; with auto exposure. Each prints the median frame time over 10 frames after 2 warm-up
// frames and its ratio to the plain scene. Then the CPU time of one simulation step of 20,000
// particles (20 effects of 1,000, with acceleration and drag).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/particle_simulation.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/shapes.hpp"

namespace {

using namespace engine::render;
using Clock = std::chrono::steady_clock;

// Each call of frame_ms renders 12 frames and times the last 10.
constexpr int kWarmup = 2;
constexpr int kFrames = 10;

// Needs at least one value. For an even count it takes the upper of the two middle values: index 5
// of 10 frames.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The frame refers to its meshes, materials and textures by handles into the stores beside it, so
// they have to be kept and passed together.
struct Scene {
  Assets<Mesh> meshes;
  Assets<StandardMaterial> materials;
  Assets<Image> images;
  RenderFrame frame;
};

void build_plain(Scene& scene) {
  CameraView camera;
  // lookAt maps world to view; the camera wants the opposite, hence the inverse.
  camera.world_from_view =
      glm::inverse(glm::lookAt(glm::vec3(0, 12, 35), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0)));
  camera.camera.projection = PerspectiveProjection{glm::radians(60.0f), 0.1f, 500.0f};
  camera.camera.exposure_ev100 = 15.0f;
  // Set from the first run on, though no fog volume exists until add_fog, so the later run differs
  // by the volume and the spot alone.
  camera.volumetric_fog = VolumetricFog{glm::vec4(1.0f), 0.0f, 0.0f, 64};
  scene.frame.cameras.push_back(camera);
  scene.frame.ambient.brightness = 0.0f;
  StandardMaterial ground;
  ground.base_color = {0.5f, 0.5f, 0.5f, 1.0f};
  ground.perceptual_roughness = 0.8f;
  scene.frame.meshes.push_back({scene.meshes.add(plane({100.0f, 100.0f})),
                                scene.materials.add(ground),
                                glm::mat4(1.0f),
                                {}});
  DirectionalLight sun;
  sun.illuminance = 50'000.0f;
  scene.frame.directional_lights.push_back(
      {sun, glm::normalize(glm::vec3(-0.5f, -1.0f, -0.3f)), {}, {}, true});
  scene.frame.delta_seconds = 1.0f / 60.0f;
}

// The quads are placed once and never simulated, so the frame time shows only the cost of drawing
// them; simulation_step measures the motion separately.
void add_particles(Scene& scene) {
  Image disc;
  disc.width = disc.height = 64;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      // 31.5 is the middle of pixels 0 to 63. The corners lie about 1.39 radii out; without the
      // clamp the squared falloff would rise again there and give them an alpha of about 39.
      float d = std::min(std::hypot(x - 31.5f, y - 31.5f) / 32.0f, 1.0f);
      auto alpha = static_cast<std::uint8_t>(255.0f * (1.0f - d) * (1.0f - d));
      disc.pixels.insert(disc.pixels.end(), {255, 255, 255, alpha});
    }
  }
  ImageHandle texture = scene.images.add(disc);
  for (int effect = 0; effect < 20; ++effect) {
    ParticleBatch batch{texture.id(), {}, {}};
    for (int i = 0; i < 1000; ++i) {
      // Each particle is 0.618 of a turn past the last, which spreads them round the circle
      // without lining up in spokes.
      float a = static_cast<float>(i) * 0.618f * 6.2832f;
      float r = 0.5f + static_cast<float>(i % 50) * 0.1f;
      // Effects stand on a grid of 5 by 4, 8 m apart and centred on the origin. Effect 7 is column
      // 2, row 1, so x = 0 and z = -4.
      glm::vec3 centre((static_cast<float>(effect % 5) - 2.0f) * 8.0f, 2.0f,
                       (static_cast<float>(effect / 5) - 1.5f) * 8.0f);
      batch.quads.push_back(
          {centre + glm::vec3(r * std::cos(a), 0.05f * static_cast<float>(i % 60), r * std::sin(a)),
           0.5f, glm::vec4(1.0f, 0.6f, 0.2f, 0.6f)});
    }
    scene.frame.particles.push_back(std::move(batch));
  }
}

void add_fog(Scene& scene) {
  FogVolume volume;
  volume.density_factor = 0.05f;
  // The scale applies before the translation, so the volume spans y = 0 to 6 and 10 m to each side
  // of the origin, resting on the ground.
  scene.frame.fog_volumes.push_back(
      {volume,
       glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0, 3, 0)), glm::vec3(20, 6, 20)),
       {}});
  // Shines straight down through the full height of the fog. At 30 degrees its outer cone is about
  // 8.7 m wide in radius at the ground, inside the volume's 10 m.
  SpotLight spot;
  spot.intensity = 800'000.0f;
  spot.range = 40.0f;
  spot.inner_angle = glm::radians(20.0f);
  spot.outer_angle = glm::radians(30.0f);
  spot.shadows_enabled = true;
  scene.frame.spot_lights.push_back(
      {spot, glm::vec3(0.0f, 15.0f, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f), {}, true});
}

// Times the interval between successive returns of render. Returns 0 if a frame fails, after
// printing the error.
double frame_ms(Renderer& renderer, Scene& scene) {
  RenderAssets assets{&scene.meshes, &scene.materials, &scene.images};
  std::vector<double> times;
  auto last = Clock::now();
  for (int i = 0; i < kWarmup + kFrames; ++i) {
    if (auto rendered = renderer.render(scene.frame, assets); !rendered) {
      std::fprintf(stderr, "frame failed: %s\n", rendered.error().c_str());
      return 0.0;
    }
    auto now = Clock::now();
    if (i >= kWarmup)
      times.push_back(std::chrono::duration<double, std::milli>(now - last).count());
    // Updated in warm-up frames too, so the first recorded interval starts at the end of the last
    // warm-up frame, not at the start of the run.
    last = now;
  }
  (void)renderer.finish();
  return median(times);
}

void simulation_step() {
  ParticleEffect effect;
  effect.capacity = 1000;
  effect.spawner = ParticleSpawner::once(1000);
  effect.spawn_radius = 0.3f;
  effect.speed = {10.0f, 25.0f};
  // Far longer than the 50 timed steps, which cover about 0.83 s, so no particle reaches the end
  // of its life while being timed.
  effect.lifetime = {100.0f, 100.0f};
  effect.acceleration = {0.0f, -8.0f, 0.0f};
  effect.linear_drag = 3.0f;
  std::vector<ParticleState> states(20);
  // This call passes no elapsed time and stays outside the timings, so the loop below measures
  // steps of effects already set up.
  for (ParticleState& state : states) step_particles(state, effect, glm::mat4(1.0f), 0.0f, 1000);
  std::vector<double> times;
  for (int round = 0; round < 50; ++round) {
    // One sample spans all 20 effects, so the printed figure is for 20,000 particles, not for one
    // effect.
    auto start = Clock::now();
    for (ParticleState& state : states)
      step_particles(state, effect, glm::mat4(1.0f), 1.0f / 60.0f, 0);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  fmt::print("particle step, 20 effects x 1,000 particles: {:.1f} us\n", median(times));
}

}  // namespace

int main() {
  // Has to come before the renderer is created, since that is when a driver is chosen.
  use_software_driver_if_unset();
  auto renderer = Renderer::create_headless(640, 360);
  if (!renderer) {
    std::fprintf(stderr, "no renderer: %s\n", renderer.error().c_str());
    return 1;
  }
  Scene scene;
  build_plain(scene);
  const double plain = frame_ms(*renderer, scene);
  fmt::print("plain scene: {:.2f} ms per frame\n", plain);
  // The scene only grows: every later run keeps what was added before, and each ratio is against
  // the plain scene. The cost of one addition is the difference from the run before it.
  add_particles(scene);
  const double particles = frame_ms(*renderer, scene);
  fmt::print("with 20,000 particles: {:.2f} ms per frame, ratio {:.2f}\n", particles,
             particles / plain);
  add_fog(scene);
  const double fog = frame_ms(*renderer, scene);
  fmt::print("with particles and fog: {:.2f} ms per frame, ratio {:.2f}\n", fog, fog / plain);
  scene.frame.cameras.back().auto_exposure = AutoExposure{};
  const double exposure = frame_ms(*renderer, scene);
  fmt::print("with particles, fog and auto exposure: {:.2f} ms per frame, ratio {:.2f}\n", exposure,
             exposure / plain);
  simulation_step();
  return 0;
}
