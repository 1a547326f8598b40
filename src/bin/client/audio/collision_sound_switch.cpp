/*
 * Decides whether collision sounds are on and makes the physics bodies match.
 * `update_collision_system_state` sets `CollisionSystemState::enabled`, either straight from the
 * setting or, in Auto mode, from a sliding average of the frame rate. The other two systems read
 * that flag and add or remove `CollisionEventsEnabled` on bodies.
 */
#include <numeric>

#include "engine/app/diagnostics.hpp"
#include "engine/ecs/world.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/components.hpp"
#include "src/bin/client/audio/collision_sounds.hpp"
#include "src/bin/client/state.hpp"

namespace client::audio {

namespace {

constexpr std::string_view kLog = "client::audio::collision_sounds";

// The smoothed frame rate, once the diagnostics have measured a frame; 60 before.
float frame_rate_sample(const engine::World& world) {
  const auto* diagnostics = world.get_resource<engine::FrameTimeDiagnostics>();
  // Without this guard the first samples would be taken before there is a measurement and could
  // drag the average under the threshold.
  if (!diagnostics || diagnostics->frame_count == 0) return 60.0f;
  return static_cast<float>(diagnostics->fps());
}

}  // namespace

void update_collision_system_state(engine::World& world) {
  auto state = world.get_resource_mut<CollisionSystemState>();
  if (!state) return;
  const GameSettings& settings = world.resource<GameSettings>();
  // Copied on every run and in every mode, so a changed threshold counts from the next decision
  // on.
  state->fps_threshold = settings.collision_fps_threshold;
  switch (settings.collision_sounds_mode) {
    case CollisionSoundsMode::Enabled:
      // The fixed modes return before sampling and logging, so the window keeps its older samples
      // until Auto is chosen again.
      state->enabled = true;
      return;
    case CollisionSoundsMode::Disabled:
      state->enabled = false;
      return;
    case CollisionSoundsMode::Auto:
      break;
  }
  if (state.read().fps_samples.capacity() != state.read().fps_window)
    state->fps_samples.set_capacity(state.read().fps_window);
  // Pushed before averaging, so there is a sample to divide by even on the first run.
  state->fps_samples.push_back(frame_rate_sample(world));
  const auto& samples = state.read().fps_samples;
  const float average =
      std::accumulate(samples.begin(), samples.end(), 0.0f) / static_cast<float>(samples.size());

  // Two limits stop the switch from flickering. With a threshold of 30 and a hysteresis of 5,
  // sounds go off below 30 and come back only at 35; an average of 32 leaves things as they are.
  const bool was_enabled = state.read().enabled;
  if (was_enabled && average < state.read().fps_threshold) {
    state->enabled = false;
  } else if (!was_enabled && average >= state.read().fps_threshold + state.read().hysteresis) {
    state->enabled = true;
  }
  if (state.read().enabled == was_enabled) return;
  // At most one line a second: a switch soon after a logged one happens quietly.
  const engine::Duration now = world.resource<engine::Time>().elapsed;
  if (now <= state.read().last_state_log ||
      now - state.read().last_state_log <= std::chrono::seconds(1)) {
    return;
  }
  // Set only when a line is about to be logged, so quiet switches do not extend the silence.
  state->last_state_log = now;
  if (state.read().enabled) {
    engine::log::info(kLog, "Collision sounds wieder aktiv (avg FPS: {} >= {})", average,
                      state.read().fps_threshold + state.read().hysteresis);
  } else {
    engine::log::warn(kLog, "Collision sounds abgeschaltet wegen low FPS (avg: {} < {})", average,
                      state.read().fps_threshold);
  }
}

// The `Without` filter limits the work to bodies not yet marked, so bodies spawned later are
// picked up on a following run.
void enable_collision_events_for_objects(engine::World& world) {
  const auto* state = world.get_resource<CollisionSystemState>();
  if (!state || !state->enabled) return;
  for (auto [body] : world.query<engine::Entity, engine::With<engine::physics::RigidBody>,
                                 engine::Without<engine::physics::CollisionEventsEnabled>>()) {
    world.commands().entity(body).try_insert(engine::physics::CollisionEventsEnabled{});
  }
}

// A missing state counts as off here, matching the early return in
// `enable_collision_events_for_objects`; the two systems therefore never work against each other.
void disable_collision_events_for_objects(engine::World& world) {
  const auto* state = world.get_resource<CollisionSystemState>();
  if (state && state->enabled) return;
  for (auto [body] :
       world.query<engine::Entity, engine::With<engine::physics::CollisionEventsEnabled>>()) {
    world.commands().entity(body).remove<engine::physics::CollisionEventsEnabled>();
  }
}

}  // namespace client::audio
