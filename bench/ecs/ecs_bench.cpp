// Query iteration against a plain struct-of-arrays loop doing the same work, and spawning and
// despawning through commands. Prints medians and the query/plain ratios.
//
// The passes take turns within each repetition, so a change in the machine's load reaches
// the plain loop and the queries alike; each pass runs once untimed first, so every timed run
// finds its own data in the cache as a loop run every frame would.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

#include "engine/ecs/world.hpp"

namespace {

constexpr size_t kEntities = 1'000'000;
constexpr int kRepeats = 31;

struct Position {
  float x, y, z;
};
struct Velocity {
  float x, y, z;
};
// Every 10th entity sleeps: once with a table-stored tag, once with a sparse one.
struct Sleeping {};
struct Dozing {
  static constexpr auto storage = engine::StorageKind::SparseSet;
};

double elapsed_ms(const std::function<void()>& body) {
  auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// Keeps the optimiser from dropping a loop whose results are never read.
void consume(float value) {
  asm volatile("" : : "r"(value) : "memory");
}

}  // namespace

int main() {
  // Plain arrays: every 10th entity asleep, as in the world below.
  std::vector<Position> positions(kEntities);
  std::vector<Velocity> velocities(kEntities, Velocity{1, 2, 3});
  std::vector<uint8_t> sleeping(kEntities);
  for (size_t i = 0; i < kEntities; i += 10) sleeping[i] = 1;

  engine::World world;
  for (size_t i = 0; i < kEntities; ++i) {
    auto entity = world.spawn(Position{0, 0, 0}, Velocity{1, 2, 3});
    if (i % 10 == 0) world.insert(entity, Sleeping{}, Dozing{});
  }
  // Each query pass runs as a system does, with a change tick of its own.
  engine::SystemContext system{"bench"};
  auto as_system = [&](auto pass) {
    return [&world, &system, pass] { world.run_as(system, pass); };
  };

  struct Pass {
    const char* name;
    std::function<void()> body;
    std::vector<double> samples;
  };
  std::vector<Pass> passes;
  passes.push_back({"plain", [&] {
                      for (size_t i = 0; i < kEntities; ++i) {
                        positions[i].x += velocities[i].x;
                        positions[i].y += velocities[i].y;
                        positions[i].z += velocities[i].z;
                      }
                      consume(positions[kEntities / 2].x);
                    }});
  passes.push_back({"query", as_system([&] {
                      for (auto [position, velocity] : world.query<Position, const Velocity>()) {
                        position->x += velocity.x;
                        position->y += velocity.y;
                        position->z += velocity.z;
                      }
                    })});
  passes.push_back({"for_each", as_system([&] {
                      world.query<Position, const Velocity>().for_each(
                          [](engine::Mut<Position> position, const Velocity& velocity) {
                            position->x += velocity.x;
                            position->y += velocity.y;
                            position->z += velocity.z;
                          });
                    })});
  passes.push_back({"plain filtered", [&] {
                      for (size_t i = 0; i < kEntities; ++i) {
                        if (sleeping[i]) continue;
                        positions[i].x += velocities[i].x;
                        positions[i].y += velocities[i].y;
                        positions[i].z += velocities[i].z;
                      }
                      consume(positions[kEntities / 2].x);
                    }});
  passes.push_back({"query filtered", as_system([&] {
                      for (auto [position, velocity] :
                           world.query<Position, const Velocity, engine::Without<Sleeping>>()) {
                        position->x += velocity.x;
                        position->y += velocity.y;
                        position->z += velocity.z;
                      }
                    })});
  passes.push_back({"for_each filtered", as_system([&] {
                      world.query<Position, const Velocity, engine::Without<Sleeping>>().for_each(
                          [](engine::Mut<Position> position, const Velocity& velocity) {
                            position->x += velocity.x;
                            position->y += velocity.y;
                            position->z += velocity.z;
                          });
                    })});
  passes.push_back({"query filtered by a sparse tag", as_system([&] {
                      for (auto [position, velocity] :
                           world.query<Position, const Velocity, engine::Without<Dozing>>()) {
                        position->x += velocity.x;
                        position->y += velocity.y;
                        position->z += velocity.z;
                      }
                    })});
  for (int i = 0; i < kRepeats; ++i) {
    for (Pass& pass : passes) {
      pass.body();
      pass.samples.push_back(elapsed_ms(pass.body));
    }
  }
  std::vector<double> ms;
  for (const Pass& pass : passes) ms.push_back(median(pass.samples));
  fmt::print(
      "iterate 1M (read Velocity, write Position): plain {:.2f} ms, query {:.2f} ms, "
      "for_each {:.2f} ms\n",
      ms[0], ms[1], ms[2]);
  fmt::print(
      "iterate 1M without the 10% asleep: plain {:.2f} ms, query {:.2f} ms, "
      "for_each {:.2f} ms, query on a sparse tag {:.2f} ms\n",
      ms[3], ms[4], ms[5], ms[6]);
  fmt::print("query/plain ratio {:.2f}\n", ms[1] / ms[0]);
  fmt::print("for_each/plain ratio {:.2f}\n", ms[2] / ms[0]);
  fmt::print("filtered query/plain ratio {:.2f}\n", ms[4] / ms[3]);
  fmt::print("filtered for_each/plain ratio {:.2f}\n", ms[5] / ms[3]);
  fmt::print("filtered by a sparse tag query/plain ratio {:.2f}\n", ms[6] / ms[3]);

  constexpr size_t kSpawned = 100'000;
  // The same churn in a world without hooks, and in one where both components have add and
  // remove hooks (as many of the game's components do) that count what they saw.
  const auto churn_ms = [&](engine::World& churn) {
    std::vector<engine::Entity> spawned(kSpawned);
    std::vector<double> samples;
    for (int i = 0; i < kRepeats; ++i) {
      samples.push_back(elapsed_ms([&] {
        for (size_t i = 0; i < kSpawned; ++i) {
          spawned[i] = churn.commands().spawn(Position{}, Velocity{}).id();
        }
        churn.flush();
        for (auto entity : spawned) churn.commands().entity(entity).despawn();
        churn.flush();
      }));
      churn.update_messages();  // a frame ends: removal records turn over
    }
    return median(samples);
  };
  engine::World plain;
  const double spawn = churn_ms(plain);
  fmt::print("spawn and despawn 100k with commands: {:.2f} ms, {:.1f} ns per entity\n", spawn,
             spawn * 1e6 / kSpawned);

  engine::World hooked;
  size_t hook_calls = 0;
  const auto count = [&hook_calls](engine::World&, engine::Entity) { ++hook_calls; };
  hooked.component_hooks<Position>().on_add(count).on_remove(count);
  hooked.component_hooks<Velocity>().on_insert(count).on_remove(count);
  const double hooked_spawn = churn_ms(hooked);
  if (hook_calls != 4 * kSpawned * kRepeats) std::abort();
  fmt::print("spawn and despawn 100k with hooked components: {:.2f} ms, {:.1f} ns per entity\n",
             hooked_spawn, hooked_spawn * 1e6 / kSpawned);
  return 0;
}
