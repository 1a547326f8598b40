/*
 * Turns the left button and the R key into tokes, exhales and ash flicks, and lines up the
 * matching actions for the server. Input and forced actions both work on the one CigaretteState:
 * toke time builds up while the button is held, sizes the smoke on release and is then zeroed.
 * Input appends to pending_actions, and the send step empties that queue in order. Forced actions
 * change the same state and smoke but add nothing to the queue.
 */
#include "src/bin/client/gameplay/cigarette.hpp"

#include <glm/geometric.hpp>

#include "engine/app/time.hpp"
#include "engine/log/log.hpp"
#include "engine/log/rate_limit.hpp"
#include "engine/transform/transform.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/gameplay/ash.hpp"
#include "src/bin/client/gameplay/cigarette_state.hpp"
#include "src/bin/client/gameplay/cigarette_viewmodel.hpp"
#include "src/bin/client/gameplay/particle_emitter.hpp"
#include "src/bin/client/gameplay/smoke.hpp"
#include "src/bin/client/gameplay/weapon_input.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/net/client_send.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu_state.hpp"
#include "src/protocol/debug_format.hpp"

namespace client::gameplay::weapons {
namespace {

namespace protocol = quarvel::protocol;
using Action = protocol::CigaretteAction;

constexpr std::string_view kLog = "client::gameplay::weapons";
// Game-clock seconds between two flicks. last_ash_flick starts at 0, so R is also refused while
// the clock itself is still below 0.5.
constexpr float kAshFlickCooldown = 0.5f;

float now_of(const engine::World& world) {
  return static_cast<float>(world.resource<engine::Time>().elapsed_seconds());
}

// Empty unless there is exactly one main camera; callers then skip whatever needs a viewpoint.
std::optional<glm::mat4> main_camera(engine::World& world) {
  auto camera = world.query<const engine::GlobalTransform, engine::With<MainCamera>>().single();
  if (!camera) return std::nullopt;
  return std::get<0>(*camera).matrix;
}

protocol::Vec3 wire(glm::vec3 v) {
  return {v.x, v.y, v.z};
}

struct ExhaleEmitter {
  glm::vec3 position;
  glm::vec3 velocity_dir;
};
// The camera looks along its negative Z axis, hence the minus on the third column; the fourth
// column is its position. A level camera at the origin gives position (0, 0, -0.3) and velocity
// (0, 0.3, -2.5), so velocity_dir carries the speed and is not a unit vector.
ExhaleEmitter exhale_emitter(const glm::mat4& camera) {
  const glm::vec3 forward = -glm::normalize(glm::vec3(camera[2]));
  return {glm::vec3(camera[3]) + forward * 0.3f, forward * 2.5f + glm::vec3(0.0f, 0.3f, 0.0f)};
}

// The smoke effect must already be loaded, because it is dereferenced here without a check; both
// callers test it first.
void spawn_exhale_smoke(engine::World& world, const ExhaleEmitter& at, float duration) {
  const auto& effect = *world.resource<SmokeEffectAssets>().effect;
  const float now = now_of(world);
  const engine::Entity emitter =
      spawn_emitter(world.commands(), "ExhaleSmoke", effect,
                    world.get_resource<rendering::ParticleEffectAssets>(), at.velocity_dir,
                    at.position, ExhaleSmokeEffect{now, duration, std::nullopt});
  // Only the newest emitter is remembered. An earlier one that is still smoking is neither stopped
  // nor despawned here.
  world.resource_mut<CigaretteState>()->smoke_entity = emitter;
}

void release_toke(engine::World& world, const glm::mat4& camera) {
  auto state = world.resource_mut<CigaretteState>();
  // Copied out first, since the field is zeroed at the end while the length is still needed for
  // the action, the smoke and the log.
  const float toke = state.read().toke_duration;
  state->is_toking = false;
  show_ember_idle(world);
  // Half the toke, capped: 3 s gives 1.5 s of smoke and 5 s gives 2 s. A toke of 0.2 s gives 0.1
  // s, which does not exceed the visible minimum and takes the else branch.
  const float duration = exhale_duration(toke);
  state->pending_actions.push_back({Action::StartExhaling{toke}});
  if (duration > kShortestVisibleExhale) {
    if (world.resource<SmokeEffectAssets>().effect) {
      const ExhaleEmitter at = exhale_emitter(camera);
      engine::log::info(kLog, "Spawning exhale smoke at {}, velocity_dir: {}, duration: {:.1f}s",
                        protocol::debug_text(wire(at.position)),
                        protocol::debug_text(wire(at.velocity_dir)), duration);
      spawn_exhale_smoke(world, at, duration);
      engine::log::info(kLog, "Exhaling smoke! (duration: {:.1f}s, toke was {:.1f}s)", duration,
                        toke);
    }
  } else {
    // With no smoke to wait for, the exhale is closed at once, so the server gets the start and
    // the stop back to back.
    state->pending_actions.push_back({Action::StopExhaling{}});
    engine::log::info(kLog, "Toke too short ({:.2f}s) - no visible smoke, sending StopExhaling",
                      toke);
  }
  state->toke_duration = 0.0f;
}

}  // namespace

void handle_cigarette_input(engine::World& world) {
  // These early returns come before the release check, so freeing the cursor or opening the menu
  // during a toke pauses it: is_toking stays set and the time stops growing. A change of weapon is
  // settled by despawn_cigarette_viewmodel instead.
  if (world.resource<WeaponState>().current != Weapon::Cigarette) return;
  if (!world.resource<CursorLocked>().value) return;
  if (const auto* menu = world.get_resource<ui::spawnmenu::SpawnMenuState>(); menu && menu->is_open)
    return;
  const std::optional<glm::mat4> camera = main_camera(world);
  if (!camera) return;

  if (left_held_for_weapons(world)) {
    auto state = world.resource_mut<CigaretteState>();
    if (!state.read().is_toking) {
      state->is_toking = true;
      state->toke_duration = 0.0f;
      state->pending_actions.push_back({Action::StartToking{}});
      engine::log::info(kLog, "Started toking");
    }
    state->toke_duration += world.resource<engine::Time>().delta_seconds();
    // The glow climbs by 2 per second of toke and stops at 3: 0.5 s gives 1, and from 1.5 s on it
    // stays at 3.
    show_ember_toking(world, std::min(2.0f * state.read().toke_duration, 3.0f));
  } else if (world.resource<CigaretteState>().is_toking) {
    release_toke(world, *camera);
  }

  const auto* keys = world.get_resource<engine::input::ButtonInput<engine::input::KeyCode>>();
  const float now = now_of(world);
  // Checked apart from the toke, so ash can be flicked with the left button held. A gap of exactly
  // 0.5 s is enough.
  if (keys && keys->just_pressed(engine::input::KeyCode::KeyR) &&
      !(now - world.resource<CigaretteState>().last_ash_flick < kAshFlickCooldown)) {
    world.resource_mut<CigaretteState>()->last_ash_flick = now;
    const std::uint32_t flakes = spawn_local_ash_burst(world, *camera, now);
    world.resource_mut<CigaretteState>()->pending_actions.push_back({Action::FlickAsh{}});
    engine::log::info(kLog, "{} partikel abgeascht", flakes);
  }
}

void process_forced_cigarette_actions(engine::World& world) {
  if (world.resource<ClientState>().forced_cigarette_actions.empty()) return;
  auto& forced = world.resource_mut<ClientState>()->forced_cigarette_actions;
  // Looked up once for the whole batch. Without a camera the state changes still apply and only
  // the smoke is left out.
  const std::optional<glm::mat4> camera = main_camera(world);
  for (const Action& action : forced) {
    std::visit(
        [&]<class A>(const A& step) {
          if constexpr (std::is_same_v<A, Action::StartToking>) {
            auto state = world.resource_mut<CigaretteState>();
            state->is_toking = true;
            state->toke_duration = 0.0f;
            engine::log::limited::info(kLog, "Server forced start toking");
          } else if constexpr (std::is_same_v<A, Action::StartExhaling>) {
            // A NaN length becomes 0 here, which gives a duration of 0 and so no smoke.
            const float toke = toke_seconds(step.toke_duration);
            world.resource_mut<CigaretteState>()->is_toking = false;
            show_ember_idle(world);
            const float duration = exhale_duration(toke);
            if (camera && world.resource<SmokeEffectAssets>().effect &&
                duration > kShortestVisibleExhale)
              spawn_exhale_smoke(world, exhale_emitter(*camera), duration);
            world.resource_mut<CigaretteState>()->toke_duration = 0.0f;
            engine::log::limited::info(kLog, "Server forced exhale (toke duration: {:.1f}s)", toke);
          } else if constexpr (std::is_same_v<A, Action::StopExhaling>) {
            engine::log::limited::info(kLog, "Server forced stop exhaling");
          } else {
            engine::log::limited::info(kLog, "Server forced ash flick");
          }
        },
        action.value);
  }
  // Emptied only after the loop has gone through the list; left in place, the same actions would
  // play again next frame.
  forced.clear();
}

void send_cigarette_actions(engine::World& world) {
  if (world.resource<CigaretteState>().pending_actions.empty()) return;
  auto state = world.resource_mut<CigaretteState>();
  if (quarvel::network::NetworkClient* client = net::connected_client(world)) {
    for (const Action& action : state.read().pending_actions)
      net::send_client_message(
          *client,
          protocol::ClientMessage{protocol::ClientMessage::CigaretteActionRequest{action}});
  }
  // Cleared with or without a connection, so actions queued while offline are not sent late after
  // a reconnect.
  state->pending_actions.clear();
}

void cleanup_cigarette_state(engine::World& world) {
  // Unsent actions and the stored entity handles go with the old state; the entities themselves
  // are not despawned here.
  world.insert_resource(CigaretteState{});
}

}  // namespace client::gameplay::weapons
