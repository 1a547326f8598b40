/*
 * Plays the local player's footsteps by the ground underfoot and the distance walked. Setup
 * requests the samples for every list and starts a fresh FootstepState. On each call,
 * play_footsteps casts a short ray down for the surface, adds the horizontal movement to the
 * state, and plays a sample once distance and time since the last step suffice. The state's step
 * count drives both the choice of sample and the volume, and advances only when a step really
 * sounds.
 */
#include "src/bin/client/audio/footsteps.hpp"

#include <cmath>

#include <fmt/format.h>

#include "engine/assets/asset_server.hpp"
#include "engine/ecs/world.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/transform/transform.hpp"
#include "src/bin/client/audio/sound_helpers.hpp"
#include "src/bin/client/state.hpp"
#include "src/protocol/debug_format.hpp"
#include "src/protocol/ids.hpp"

namespace client::audio {
namespace {

constexpr std::string_view kLog = "client::audio::footsteps";

// The file words of the lists, in their order.
constexpr std::array<std::string_view, 7> kLists = {"concrete", "metal", "metalgrate", "wood",
                                                    "tile",     "grass", "slosh"};
// Index of concrete in kLists, also the fallback for surfaces without a list and for lists with
// nothing loaded.
constexpr std::size_t kConcrete = 0;
constexpr std::size_t kStepsPerList = 4;

constexpr float kMinSpeed = 0.5f;  // metres per second over the ground
// Metres walked for a normal step, and below it the smaller distance that is enough once
// kSlowInterval has passed.
constexpr float kStride = 2.0f;
constexpr float kSlowStride = 0.5f;
constexpr engine::Duration kMinInterval = std::chrono::milliseconds(200);
constexpr engine::Duration kSlowInterval = std::chrono::milliseconds(600);
// The ray starts this far above the lowest point of the player's capsule and reaches this far.
constexpr float kRayStartAboveFeet = 0.1f;
// Starting 0.1 above the feet, the ray ends 0.2 below them, so small gaps under the player still
// count as standing on the ground.
constexpr float kRayLength = 0.3f;

// The numbers are positions in kLists and must follow its order; chainlink uses "metalgrate" and
// water uses "slosh". A material without a case sounds like concrete.
std::size_t list_of(SurfaceMaterial surface) {
  switch (surface) {
    case SurfaceMaterial::Concrete:
      return 0;
    case SurfaceMaterial::Metal:
      return 1;
    case SurfaceMaterial::Chainlink:
      return 2;
    case SurfaceMaterial::Wood:
      return 3;
    case SurfaceMaterial::Tile:
      return 4;
    case SurfaceMaterial::Grass:
      return 5;
    case SurfaceMaterial::Water:
      return 6;
  }
  return kConcrete;
}

// From the player's origin down to the lowest point of its collider: its capsule's, else the
// straight part of the standing capsule.
float feet_below_origin(const engine::World& world, engine::Entity player) {
  const auto* collider = world.get<engine::physics::Collider>(player);
  const auto* capsule =
      collider ? std::get_if<engine::physics::shape::Capsule>(&collider->shape()) : nullptr;
  return capsule ? capsule->half_height + capsule->radius : 0.9f;
}

}  // namespace

std::optional<engine::audio::SampleHandle> pick_footstep_sample(
    const FootstepSounds& sounds, SurfaceMaterial surface, std::uint64_t n,
    const std::function<bool(const engine::audio::SampleHandle&)>& loaded) {
  const std::size_t list = list_of(surface);
  if (auto sample = first_loaded(sounds.lists[list], n, loaded)) return sample;
  // Concrete has just been tried, so a second search of the same list would find nothing new.
  if (list == kConcrete) return std::nullopt;
  return first_loaded(sounds.lists[kConcrete], n, loaded);
}

// Gives 28 paths, list by list, with files numbered from 1 to 4. setup_footsteps computes its
// indices from this layout.
std::vector<std::string> footstep_sound_paths() {
  std::vector<std::string> paths;
  for (std::string_view list : kLists)
    for (std::size_t number = 1; number <= kStepsPerList; ++number)
      paths.push_back(fmt::format("cache://sound/player/footsteps/{}{}.ogg", list, number));
  return paths;
}

void setup_footsteps(engine::World& world) {
  engine::log::info(kLog, "Footstep sounds system wird aufgebaut");
  engine::log::info(kLog, "Footstep sounds werden geladen...");
  const auto& server = world.resource<engine::assets::AssetServer>();
  FootstepSounds sounds;
  const std::vector<std::string> paths = footstep_sound_paths();
  for (std::size_t list = 0; list < kLists.size(); ++list) {
    for (std::size_t number = 0; number < kStepsPerList; ++number) {
      // For example, list 3 and number 2 give index 14, which is wood3.ogg. Whether a sample has
      // arrived is checked only when a step is due.
      sounds.lists[list].push_back(
          server.load<engine::audio::AudioSample>(paths[list * kStepsPerList + number]));
    }
  }
  engine::log::info(kLog, "Footstep sounds fertig");
  world.commands().insert_resource(std::move(sounds));
  world.commands().insert_resource(FootstepState{});
}

void play_footsteps(engine::World& world) {
  if (world.resource<GameSettings>().audio_volume <= 0.0f) return;
  const auto* sounds = world.get_resource<FootstepSounds>();
  auto state = world.get_resource_mut<FootstepState>();
  const auto* physics = world.get_resource<engine::physics::PhysicsWorld>();
  if (!sounds || !state || !physics) return;
  auto found = world
                   .query<engine::Entity, const engine::Transform,
                          engine::Opt<const engine::physics::LinearVelocity>,
                          engine::With<quarvel::protocol::LocalPlayer>>()
                   .single();
  if (!found) return;
  const auto& [player, transform, velocity] = *found;
  const engine::Duration now = world.resource<engine::Time>().elapsed;
  const glm::vec3 p = transform.translation;

  // With the fallback of 0.9 for the feet, the ray starts 0.8 below the player's origin.
  const glm::vec3 origin =
      p - glm::vec3(0.0f, feet_below_origin(world, player) - kRayStartAboveFeet, 0.0f);
  // The ray starts inside the player's own capsule, so the player must be excluded or it could be
  // taken for the ground.
  auto ground = physics->cast_ray(origin, {0.0f, -1.0f, 0.0f}, kRayLength, true,
                                  engine::physics::QueryFilter{}.exclude(player));
  if (!ground) {
    // In the air the last position is forgotten, so the distance of a jump does not count and
    // walking starts from zero after landing.
    state->last_position.reset();
    state->distance = 0.0f;
    return;
  }
  const auto* material = world.get<SurfaceMaterial>(ground->entity);
  const SurfaceMaterial surface = material ? *material : SurfaceMaterial::Concrete;

  const glm::vec3 v = velocity ? velocity->value : glm::vec3(0.0f);
  // Only horizontal speed counts, and a player without a velocity counts as standing. The position
  // is still kept up to date, so the next stride is measured from here.
  if (std::sqrt(v.x * v.x + v.z * v.z) < kMinSpeed) {
    state->last_position = p;
    state->distance = 0.0f;
    return;
  }
  if (const auto& last = state.read().last_position) {
    state->distance +=
        std::sqrt((p.x - last->x) * (p.x - last->x) + (p.z - last->z) * (p.z - last->z));
  }
  state->last_position = p;

  const engine::Duration elapsed =
      now > state.read().last_step_time ? now - state.read().last_step_time : engine::Duration{0};
  const float distance = state.read().distance;
  // At 5 m/s the 2 m stride is full after 400 ms and sets the pace. At 2 m/s only 1.2 m are
  // covered after 600 ms, so the slow rule triggers first. Above 10 m/s the 200 ms minimum limits
  // the rate.
  if (!((distance >= kStride && elapsed >= kMinInterval) ||
        (elapsed >= kSlowInterval && distance > kSlowStride))) {
    return;
  }
  const auto* samples = world.get_resource<engine::assets::Assets<engine::audio::AudioSample>>();
  auto sample = pick_footstep_sample(
      *sounds, surface, state.read().step_count,
      [samples](const engine::audio::SampleHandle& s) { return samples && samples->contains(s); });
  if (!sample) {
    engine::log::debug(kLog, "Footstep sounds noch nicht geladen für {}", surface);
    // Distance, time and count stay as they are, so the step is tried again on the next call that
    // reaches this point.
    return;
  }
  // Cycles through 0.15, 0.20, 0.25, 0.30 and 0.35 so that successive steps differ in loudness.
  const float volume = 0.15f + 0.05f * static_cast<float>(state.read().step_count % 5);
  play_one_shot_sound(world.commands(), std::move(*sample), volume);
  state->last_step_time = now;
  state->distance = 0.0f;
  ++state->step_count;
}

}  // namespace client::audio
