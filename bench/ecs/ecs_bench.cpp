// Query iteration against a plain struct-of-arrays loop doing the same work, and spawning and
// despawning through commands. Prints medians and the query/plain ratio.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/ecs/world.hpp"

namespace {

constexpr size_t kEntities = 1'000'000;
constexpr int kRepeats = 15;

struct Position {
  float x, y, z;
};
struct Velocity {
  float x, y, z;
};
struct Sleeping {};

template <class F>
double median_ms(F&& body) {
  std::vector<double> samples;
  for (int i = 0; i < kRepeats; ++i) {
    auto start = std::chrono::steady_clock::now();
    body();
    samples.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// Keeps the optimiser from dropping a loop whose results are never read.
void consume(float value) { asm volatile("" : : "r"(value) : "memory"); }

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
    if (i % 10 == 0) world.insert(entity, Sleeping{});
  }

  double plain = median_ms([&] {
    for (size_t i = 0; i < kEntities; ++i) {
      positions[i].x += velocities[i].x;
      positions[i].y += velocities[i].y;
      positions[i].z += velocities[i].z;
    }
    consume(positions[kEntities / 2].x);
  });
  double query = median_ms([&] {
    for (auto [position, velocity] : world.query<Position, const Velocity>()) {
      position->x += velocity.x;
      position->y += velocity.y;
      position->z += velocity.z;
    }
  });
  double query_each = median_ms([&] {
    world.query<Position, const Velocity>().for_each(
        [](engine::Mut<Position> position, const Velocity& velocity) {
          position->x += velocity.x;
          position->y += velocity.y;
          position->z += velocity.z;
        });
  });
  double plain_filtered = median_ms([&] {
    for (size_t i = 0; i < kEntities; ++i) {
      if (sleeping[i]) continue;
      positions[i].x += velocities[i].x;
      positions[i].y += velocities[i].y;
      positions[i].z += velocities[i].z;
    }
    consume(positions[kEntities / 2].x);
  });
  double query_filtered = median_ms([&] {
    for (auto [position, velocity] :
         world.query<Position, const Velocity, engine::Without<Sleeping>>()) {
      position->x += velocity.x;
      position->y += velocity.y;
      position->z += velocity.z;
    }
  });

  fmt::print(
      "iterate 1M (read Velocity, write Position): plain {:.2f} ms, query {:.2f} ms, "
      "for_each {:.2f} ms\n",
      plain, query, query_each);
  fmt::print("iterate 1M filtered (Without<Sleeping>): plain {:.2f} ms, query {:.2f} ms\n",
             plain_filtered, query_filtered);
  fmt::print("query/plain ratio {:.2f}\n", query / plain);
  fmt::print("filtered query/plain ratio {:.2f}\n", query_filtered / plain_filtered);

  constexpr size_t kSpawned = 100'000;
  engine::World churn;
  std::vector<engine::Entity> spawned(kSpawned);
  double spawn = median_ms([&] {
    for (size_t i = 0; i < kSpawned; ++i) {
      spawned[i] = churn.commands().spawn(Position{}, Velocity{}).id();
    }
    churn.flush();
    for (auto entity : spawned) churn.commands().entity(entity).despawn();
    churn.flush();
  });
  fmt::print("spawn and despawn 100k with commands: {:.2f} ms\n", spawn);
  return 0;
}
