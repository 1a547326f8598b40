/*
 * Runs the exhale smoke of the local player and of the remote players, all from one effect that
 * setup_smoke_effect has to build first. A local emitter keeps its progress in its own component.
 * A remote emitter is listed in RemoteCigaretteState, first under smoke_effects while it emits and
 * then under fading_smoke, and fade makes that move. handled_exhales holds the players whose
 * current exhale has had its smoke, so that a flag still raised does not start another.
 */
#include "src/bin/client/gameplay/smoke.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "engine/app/time.hpp"
#include "engine/log/log.hpp"
#include "engine/transform/transform.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/despawn_all.hpp"
#include "src/bin/client/gameplay/cigarette_state.hpp"
#include "src/bin/client/gameplay/particle_emitter.hpp"
#include "src/bin/client/gameplay/player.hpp"
#include "src/bin/client/gameplay/player_heading.hpp"
#include "src/bin/client/state.hpp"
#include "src/protocol/debug_format.hpp"
#include "src/protocol/ids.hpp"

namespace client::gameplay::weapons {
namespace {

namespace protocol = quarvel::protocol;
using protocol::PlayerId;

constexpr std::string_view kLog = "client::gameplay::weapons";

float now_of(const engine::World& world) {
  return static_cast<float>(world.resource<engine::Time>().elapsed_seconds());
}

// Switches `emitter` of `player` off to fade; beyond the fading emitters kept per player, the
// player's oldest goes now.
void fade(RemoteCigaretteState& remote, engine::World& world, PlayerId player,
          engine::Entity emitter, float now) {
  // Emission ends here but the entity stays, so particles already in the air can finish their
  // lives.
  switch_off_emitter(world, emitter);
  auto& fading = remote.fading_smoke;
  fading.push_back({emitter, now, player});
  const auto of_player = [&](const RemoteCigaretteState::FadingSmoke& f) {
    return f.player == player;
  };
  // The count includes the emitter just added, so four may fade and a fifth pushes one out. One
  // removal is enough, as each call adds one.
  if (static_cast<std::size_t>(std::count_if(fading.begin(), fading.end(), of_player)) <=
      kFadingSmokeKept)
    return;
  // Entries are appended, so the player's first match is the oldest. It also leaves the list, or
  // the later sweep would despawn it a second time.
  const auto oldest = std::find_if(fading.begin(), fading.end(), of_player);
  world.commands().entity(oldest->emitter).despawn();
  fading.erase(oldest);
}

}  // namespace

engine::render::ParticleEffect smoke_effect() {
  using glm::vec4;
  // At 160 particles a second living up to 6 s, about 960 are alive at once, which stays below
  // 1024.
  engine::render::ParticleEffect effect = steered_effect("exhale_smoke", 1024, 160.0f);
  effect.spawn_radius = 0.02f;
  effect.speed = {1.0f, 3.5f};
  // The longest life must stay below kSmokeFadeSeconds (6 against 7), or emitters would be
  // despawned with smoke still showing.
  effect.lifetime = {4.0f, 6.0f};
  effect.acceleration = {0.0f, 0.2f, 0.0f};
  effect.linear_drag = 1.5f;
  // Alpha ends at 0, so particles vanish gradually instead of popping out.
  effect.color_over_life = {{{0.0f, vec4(0.9f, 0.9f, 0.9f, 0.7f)},
                             {0.3f, vec4(0.85f, 0.85f, 0.85f, 0.5f)},
                             {0.7f, vec4(0.8f, 0.8f, 0.8f, 0.25f)},
                             {1.0f, vec4(0.75f, 0.75f, 0.75f, 0.0f)}}};
  effect.size_over_life = {{{0.0f, 0.25f}, {0.3f, 0.5f}, {0.6f, 0.875f}, {1.0f, 1.25f}}};
  return effect;
}

void setup_smoke_effect(engine::World& world) {
  if (world.resource<SmokeEffectAssets>().effect) return;
  engine::log::info(kLog, "Initializing cigarette smoke particle effect...");
  auto handle = world.resource_mut<engine::render::Assets<engine::render::ParticleEffect>>()->add(
      smoke_effect());
  world.resource_mut<SmokeEffectAssets>()->effect = std::move(handle);
  engine::log::info(kLog, "Cigarette smoke effect initialized!");
}

void update_exhale_smoke(engine::World& world) {
  auto camera = world.query<const engine::GlobalTransform, engine::With<MainCamera>>().single();
  // Without the camera nothing is timed either; emitters are stopped or removed on a later call.
  if (!camera) return;
  const glm::mat4& view = std::get<0>(*camera).matrix;
  const glm::vec3 forward = -glm::normalize(glm::vec3(view[2]));
  const glm::vec3 position = glm::vec3(view[3]) + 0.3f * forward;
  // Mostly along the view with a slight lift: looking level along -Z gives (0, 0.2, -4).
  const glm::vec3 direction = 4.0f * forward + glm::vec3(0.0f, 0.2f, 0.0f);
  const float now = now_of(world);

  // Reused between calls to avoid a new allocation, hence the clear.
  auto& faded = world.local<std::vector<engine::Entity>>();
  faded.clear();
  for (auto [entity, smoke] :
       world.query<engine::Entity, ExhaleSmokeEffect, engine::With<engine::Transform>,
                   engine::With<engine::render::EffectProperties>>()) {
    if (!smoke.read().stopped_at) {
      steer_emitter(world, entity, position, direction);
      const float age = now - smoke.read().spawn_time;
      if (age >= smoke.read().emit_duration) {
        // Setting stopped_at sends later calls to the other branch, so StopExhaling is queued once
        // per emitter.
        smoke->stopped_at = now;
        switch_off_emitter(world, entity);
        world.resource_mut<CigaretteState>()->pending_actions.push_back(
            {protocol::CigaretteAction::StopExhaling{}});
        engine::log::info(kLog, "Smoke emission stopped after {}s", age);
      }
    } else if (now - *smoke.read().stopped_at > kSmokeFadeSeconds) {
      faded.push_back(entity);
    }
  }
  for (engine::Entity entity : faded) {
    auto state = world.resource_mut<CigaretteState>();
    // A newer exhale may have put its own emitter here; that one must not be forgotten when an
    // older one goes.
    if (state.read().smoke_entity == entity) state->smoke_entity.reset();
    world.commands().entity(entity).despawn();
    engine::log::info(kLog, "Cleaned up exhale smoke effect");
  }
}

void update_remote_player_smoke(engine::World& world) {
  const auto& effect = world.resource<SmokeEffectAssets>().effect;
  if (!effect) return;
  const float now = now_of(world);
  const auto& animations = world.resource<ClientState>().player_animation_states;
  const auto* shared = world.get_resource<rendering::ParticleEffectAssets>();
  auto remote = world.resource_mut<RemoteCigaretteState>();
  // The remote players met in this call; the sweeps after the loop treat everyone else as gone.
  auto& present = world.local<std::vector<PlayerId>>();
  present.clear();

  for (auto [id, transform, yaw, pitch] :
       world.query<const PlayerId, const engine::Transform, const player::PlayerYaw,
                   const player::PlayerLookPitch, engine::With<protocol::RemotePlayer>>()) {
    present.push_back(id);
    const glm::vec3 look = player::view_direction(yaw.value, pitch.value);
    const glm::vec3 direction = 4.0f * look + glm::vec3(0.0f, 0.2f, 0.0f);
    // The smoke starts 0.8 above the player's origin and 0.3 out along the look direction.
    const glm::vec3 position = transform.translation + glm::vec3(0.0f, 0.8f, 0.0f) + 0.3f * look;
    const auto animation = animations.find(id);
    // A player with no animation state counts as not exhaling.
    const bool exhaling = animation != animations.end() && animation->second.exhaling;

    // Handles an emitter whose time is up, even if the flag is still raised. With a spawn at 10 s
    // and a duration of 2 s it stops at 12 s and is despawned once 19 s has passed.
    if (auto emitting = remote->smoke_effects.find(id); emitting != remote->smoke_effects.end()) {
      const engine::Entity emitter = emitting->second;
      auto smoke = world.get_mut<RemoteSmokeEffect>(emitter);
      if (smoke && !smoke.read().stopped &&
          now - smoke.read().spawn_time >= smoke.read().emit_duration) {
        smoke->stopped = true;
        const float emitted = smoke.read().emit_duration;
        remote->smoke_effects.erase(emitting);
        fade(*remote, world, id, emitter, now);
        // Without this mark the raised flag would spawn a new emitter on the next call.
        remote->handled_exhales.insert(id);
        engine::log::info(kLog, "Remote player {} smoke stopped (duration {}s reached)", id,
                          emitted);
        continue;
      }
    }
    if (exhaling) {
      if (remote->handled_exhales.contains(id)) continue;
      if (auto emitting = remote->smoke_effects.find(id); emitting != remote->smoke_effects.end()) {
        steer_emitter(world, emitting->second, position, direction);
        continue;
      }
      const float toke = toke_seconds(animation->second.toke_duration);
      const float duration = exhale_duration(toke);
      // Written as a negation so that a NaN duration is skipped too. Marking the player as handled
      // keeps the message from repeating while the flag stays up.
      if (!(duration > kShortestVisibleExhale)) {
        remote->handled_exhales.insert(id);
        engine::log::info(kLog, "Remote player {} toke too short ({}s) - skipping smoke effect", id,
                          toke);
        continue;
      }
      const engine::Entity emitter = spawn_emitter(
          world.commands(), fmt::format("RemoteSmokeEffect_Player{}", id.value), *effect, shared,
          direction, position, RemoteSmokeEffect{now, duration, false});
      remote->smoke_effects.emplace(id, emitter);
      engine::log::info(kLog, "Spawned smoke effect for remote player {} (emit_duration: {}s)", id,
                        duration);
    } else {
      // The lowered flag ends this exhale, so the next time it rises smoke may start again.
      remote->handled_exhales.erase(id);
      if (auto emitting = remote->smoke_effects.find(id); emitting != remote->smoke_effects.end()) {
        const engine::Entity emitter = emitting->second;
        remote->smoke_effects.erase(emitting);
        fade(*remote, world, id, emitter, now);
        engine::log::info(kLog, "Remote player {} stopped exhaling (network), smoke will fade", id);
      }
    }
  }

  // Players who left while emitting: their smoke fades like any other. The iterator moves on
  // through the result of erase, since the erased one is no longer valid.
  for (auto it = remote->smoke_effects.begin(); it != remote->smoke_effects.end();) {
    const PlayerId id = it->first;
    if (std::find(present.begin(), present.end(), id) != present.end()) {
      ++it;
      continue;
    }
    fade(*remote, world, id, it->second, now);
    engine::log::info(kLog, "Player {} left, stopping their smoke effect", id);
    it = remote->smoke_effects.erase(it);
    remote->handled_exhales.erase(id);
  }
  // Catches players who left with no emitter running, such as after a toke that was too short. A
  // mark left behind would suppress smoke if the same id came back.
  std::erase_if(remote->handled_exhales, [&](PlayerId id) {
    return std::find(present.begin(), present.end(), id) == present.end();
  });

  // This list is timed without regard to who is present, so smoke of departed players is removed
  // as well.
  std::erase_if(remote->fading_smoke, [&](const RemoteCigaretteState::FadingSmoke& fading) {
    if (!(now - fading.since > kSmokeFadeSeconds)) return false;
    world.commands().entity(fading.emitter).despawn();
    engine::log::info(kLog, "Cleaned up faded remote smoke effect");
    return true;
  });
}

void cleanup_smoke_effects(engine::World& world) {
  despawn_all_with<ExhaleSmokeEffect>(world);
}

}  // namespace client::gameplay::weapons
