// Fog and posters in a headless client app (physics and the render assets, no renderer).
// Fog: four fog machines over flat ground with the local player walking circles through their
// fog, run for a minute of game time to their steady particle count; then the time and heap
// allocations of a frame (the fog's systems and the physics step they cast rays into), with
// every collision pass at work. The fog simulates its machines on the compute pool's threads:
// the frame's time is the frame thread's wall-clock time, its waits for them included, and the
// CPU time and allocations are those of every thread. Posters: frame times while eight posters
// with 2048 × 2048 PNG images arrive from a local server (each is decoded in the frame that
// collects it), the worst frame against the steady one.

#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "engine/log/log.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_plugin.hpp"
#include "engine/render/components.hpp"
#include "engine/render/render_assets_plugin.hpp"
#include "engine/transform/transform.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "src/bin/client/rendering/fog_machine.hpp"
#include "src/bin/client/rendering/fog_machine_fog.hpp"
#include "src/bin/client/rendering/fog_particles.hpp"
#include "src/bin/client/rendering/poster.hpp"
#include "src/protocol/ids.hpp"
#include "tests/support/allocation_counter/allocation_counter.hpp"
#include "tests/support/fixtures/image_files.hpp"
#include "tests/support/harness/harness.hpp"
#include "tests/support/http_server/http_server.hpp"

namespace {

using namespace std::chrono_literals;
using client::rendering::fog_machine::FogParticleSystem;
constexpr auto kFrame = 16'667us;

double cpu_ms(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double wall_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
      .count();
}

struct FogFigures {
  std::size_t particles = 0;
  double mean = 0, median = 0, p99 = 0;  // frame time
  double cpu = 0, frame_thread_cpu = 0;  // means
  double allocations = 0;
};

// Four machines (or, without `fog`, the same bodies without the fog plugin) over flat ground and
// the local player walking a circle of 8.5 m at 4.25 m/s through each cloud in turn; a minute to
// settle, then 600 frames measured.
FogFigures measure_fog(bool fog) {
  test::HeadlessApp app;
  app.add_plugins(engine::render::RenderAssetsPlugin{}, engine::physics::PhysicsPlugin{});
  if (fog) app.add_plugins(client::rendering::fog_machine::FogMachinePlugin{});
  auto& world = app.world();
  world.spawn(engine::physics::RigidBody::Static, engine::physics::Collider::half_space(),
              engine::Transform{});
  for (glm::vec3 at : {glm::vec3(-6, 0.2f, -6), glm::vec3(6, 0.2f, -6), glm::vec3(-6, 0.2f, 6),
                       glm::vec3(6, 0.2f, 6)}) {
    world.spawn(client::rendering::fog_machine::FogMachineFog{},
                engine::Transform::from_translation(at), engine::physics::RigidBody::Kinematic,
                engine::physics::Collider::cylinder(0.25f, 0.2f));
  }
  const engine::Entity player =
      world.spawn(quarvel::protocol::LocalPlayer{}, engine::Transform::from_xyz(0, 1, 0),
                  engine::physics::LinearVelocity{});
  int frame = 0;
  auto step = [&] {
    const float angle = static_cast<float>(frame++) / 60.0f * 0.5f;
    world.get_mut<engine::Transform>(player)->translation = {8.5f * std::cos(angle), 1.0f,
                                                             8.5f * std::sin(angle)};
    world.get_mut<engine::physics::LinearVelocity>(player)->value = {-4.25f * std::sin(angle), 0.0f,
                                                                     4.25f * std::cos(angle)};
    app.update_by(kFrame);
  };
  for (int i = 0; i < 60 * 60; ++i) step();
  FogFigures figures;
  for (auto [system] : world.query<const FogParticleSystem>())
    figures.particles += system.particles.size();

  constexpr int kFrames = 600;
  std::vector<double> frame_ms;
  long allocations = 0;
  for (int i = 0; i < kFrames; ++i) {
    const double cpu_start = cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
    const double thread_start = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
    const auto start = std::chrono::steady_clock::now();
    test::start_counting_allocations_in_all_threads();
    step();
    allocations += test::stop_counting_allocations_in_all_threads();
    frame_ms.push_back(wall_ms(start));
    figures.frame_thread_cpu += (cpu_ms(CLOCK_THREAD_CPUTIME_ID) - thread_start) / kFrames;
    figures.cpu += (cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - cpu_start) / kFrames;
  }
  std::sort(frame_ms.begin(), frame_ms.end());
  for (double ms : frame_ms) figures.mean += ms / kFrames;
  figures.median = frame_ms[kFrames / 2];
  figures.p99 = frame_ms[kFrames * 99 / 100];
  figures.allocations = static_cast<double>(allocations) / kFrames;
  return figures;
}

void fog() {
  const FogFigures with = measure_fog(true);
  const FogFigures without = measure_fog(false);
  fmt::print("fog: 4 machines, {} particles in all after 60 s, player walking through\n",
             with.particles);
  fmt::print(
      "fog: frame time mean {:.3f} ms, median {:.3f} ms, p99 {:.3f} ms; the same world "
      "without fog {:.3f} ms: the fog's share {:.3f} ms (target: mean <= 1.0)\n",
      with.mean, with.median, with.p99, without.mean, with.mean - without.mean);
  fmt::print(
      "fog: CPU time per frame of all threads {:.3f} ms, of the frame thread {:.3f} ms; the same "
      "world without fog {:.3f} ms\n",
      with.cpu, with.frame_thread_cpu, without.cpu);
  fmt::print("fog: heap allocations per frame in all threads {:.2f} (target 0)\n",
             with.allocations);
}

void posters() {
  test::HttpServer http;
  constexpr int kPosters = 8;
  for (int i = 0; i < kPosters; ++i) {
    const auto shade = static_cast<std::uint8_t>(30 * i);
    http.serve(fmt::format("/poster{}.png", i),
               test::HttpResource{.body = test::solid_png(2048, 2048, {shade, 100, 200, 255}),
                                  .content_type = "image/png"});
  }
  test::HeadlessApp app;
  app.add_plugins(engine::render::RenderAssetsPlugin{}, client::rendering::poster::PosterPlugin{});
  auto frame_ms = [&] {
    const auto start = std::chrono::steady_clock::now();
    app.update_by(kFrame);
    return wall_ms(start);
  };
  std::vector<double> steady;
  for (int i = 0; i < 120; ++i) steady.push_back(frame_ms());
  std::sort(steady.begin(), steady.end());
  const double steady_ms = steady[steady.size() / 2];

  std::vector<engine::render::StandardMaterialHandle> looks;
  for (int i = 0; i < kPosters; ++i) {
    auto look =
        app.world().resource_mut<engine::render::Assets<engine::render::StandardMaterial>>()->add(
            {});
    looks.push_back(look);
    app.world().spawn(client::net::PosterObject{http.url(fmt::format("/poster{}.png", i)), false},
                      engine::render::MeshMaterial3d{look});
  }
  auto textured = [&] {
    const auto& materials =
        app.world().resource<engine::render::Assets<engine::render::StandardMaterial>>();
    return std::count_if(looks.begin(), looks.end(), [&](const auto& look) {
      return materials.get(look)->base_color_texture.has_value();
    });
  };
  double worst = 0;
  int frames = 0;
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (textured() < kPosters && std::chrono::steady_clock::now() < give_up) {
    worst = std::max(worst, frame_ms());
    ++frames;
  }
  fmt::print("posters: {} of {} images of 2048x2048 arrived over {} frames\n", textured(), kPosters,
             frames);
  fmt::print(
      "posters: steady frame {:.3f} ms (the poster systems alone), worst frame while they "
      "arrive {:.1f} ms, ratio {:.1f}; {:.1f} frames of 60 Hz\n",
      steady_ms, worst, worst / steady_ms, worst / 16.667);
}

}  // namespace

int main() {
  engine::log::set_filter("warn");
  fog();
  posters();
}
