/*
 * Runs the urine streams of the local player and of remote players as particle emitters that are
 * re-aimed while they last. The input system manages the local stream and its supply, the remote
 * system keeps one stream for each player whose flag is set, and both end a stream just by
 * dropping their reference to it. The cleanup system then finds streams that neither resource
 * refers to, stops their emission and lets the particles die out. Stopped emitters beyond a
 * per-player limit are despawned later. No stream starts until the setup system has stored the
 * effect handle.
 */
#include "src/bin/client/gameplay/urine.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "engine/app/time.hpp"
#include "engine/log/log.hpp"
#include "engine/render/gizmos.hpp"
#include "engine/render/particle_simulation.hpp"
#include "engine/transform/transform.hpp"
#include "engine/transform/yaw_pitch_roll.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/app_state.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/despawn_all.hpp"
#include "src/bin/client/gameplay/particle_emitter.hpp"
#include "src/bin/client/gameplay/player.hpp"
#include "src/bin/client/gameplay/player_heading.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/systems/debug_state.hpp"
#include "src/protocol/debug_format.hpp"

namespace client::gameplay::urine {
namespace {

namespace protocol = quarvel::protocol;
using protocol::PlayerId;

constexpr std::string_view kLog = "client::gameplay::urine";
// Least supply for starting a stream; it does not end a running one. After running dry with U
// still held, the next stream waits about 6 s (0.1 of the 60 s refill) and then lasts about 0.8 s,
// instead of flickering on and off from frame to frame.
constexpr float kStartLevel = 0.1f;
constexpr float kDrainPerSecond = 0.125f;  // a full supply lasts 8 s
constexpr float kRefillSeconds = 60.0f;    // from empty to full
constexpr float kLaunchSpeed = 5.5f;
const glm::vec4 kDebugYellow{1.0f, 1.0f, 0.0f, 1.0f};

// 0.3 m ahead of the player's centre on its heading and 0.3 m below it.
glm::vec3 stream_origin(glm::vec3 centre, float yaw) {
  // Yaw 0 faces -Z and gives the offset (0, -0.3, -0.3); a quarter turn, yaw pi/2, gives (-0.3,
  // -0.3, 0). Pitch is not an input, so looking up or down does not move the origin.
  return centre + glm::vec3(-0.3f * std::sin(yaw), -0.3f, -0.3f * std::cos(yaw));
}

std::string vec_text(glm::vec3 v) {
  return protocol::debug_text(protocol::Vec3{v.x, v.y, v.z});
}

struct LocalStream {
  glm::vec3 origin;
  // Direction times kLaunchSpeed, so its length is 5.5, unlike `forward`, which has length 1.
  glm::vec3 velocity_dir;
  glm::vec3 forward;
};

// From the single camera and the single local player, when there is exactly one of each.
std::optional<LocalStream> local_stream(engine::World& world) {
  auto camera = world.query<const engine::GlobalTransform, engine::With<MainCamera>>().single();
  auto player =
      world.query<const engine::GlobalTransform, engine::With<protocol::LocalPlayer>>().single();
  if (!camera || !player) return std::nullopt;
  const glm::mat4& view = std::get<0>(*camera).matrix;
  // The camera looks along its negative Z axis, the negated third column of its matrix;
  // normalizing takes out any scale.
  const glm::vec3 forward = -glm::normalize(glm::vec3(view[2]));
  const float yaw = engine::yaw_pitch_roll(std::get<0>(*camera).to_transform().rotation).yaw;
  return LocalStream{stream_origin(std::get<0>(*player).translation(), yaw), kLaunchSpeed * forward,
                     forward};
}

void draw_debug_marks(engine::World& world, const LocalStream& stream) {
  const auto* debug = world.get_resource<systems::DebugState>();
  if (!debug || !debug->show_bounding_boxes) return;
  auto gizmos = world.resource_mut<engine::render::Gizmos>();
  if (!gizmos) return;
  gizmos->sphere(stream.origin, 0.05f, kDebugYellow);
  gizmos->line(stream.origin, stream.origin + stream.forward, kDebugYellow);
}

// Whether the stream's particles have all died (or it never played).
bool burnt_out(const engine::World& world, engine::Entity stream) {
  const auto* state = world.get<engine::render::ParticleState>(stream);
  return !state || state->particles.empty();
}

// Beyond the streams kept per player, the oldest stopped ones whose particles have died go.
void despawn_surplus_streams(engine::World& world) {
  using Stopped = std::tuple<std::optional<PlayerId>, float, engine::Entity>;
  auto& stopped = world.local<std::vector<Stopped>>();
  stopped.clear();
  for (auto [entity, stream] : world.query<engine::Entity, const UrineStream>())
    if (stream.stopped) stopped.emplace_back(stream.owner, stream.stopped_at, entity);
  // With no more than the limit in total, no single player can exceed it, so the sort is skipped.
  if (stopped.size() <= kStoppedStreamsKept) return;
  // By player, newest first.
  std::sort(stopped.begin(), stopped.end(), [](const Stopped& a, const Stopped& b) {
    // An empty owner compares less than any id, so the local player's streams form the first
    // group.
    if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
    return std::get<1>(a) > std::get<1>(b);
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < stopped.size(); ++i) {
    // Position within the player's group, starting again at 1 when the owner changes. With six
    // stopped streams of one player, the newest four get 1 to 4 and stay; 5 and 6 go, but only
    // once burnt out, otherwise a later pass takes them.
    kept = i > 0 && std::get<0>(stopped[i]) == std::get<0>(stopped[i - 1]) ? kept + 1 : 1;
    const engine::Entity entity = std::get<2>(stopped[i]);
    if (kept > kStoppedStreamsKept && burnt_out(world, entity))
      world.commands().entity(entity).despawn();
  }
}

}  // namespace

engine::render::ParticleEffect urine_effect() {
  using glm::vec4;
  engine::render::ParticleEffect effect = steered_effect("urine_stream", 512, 60.0f);
  effect.spawn_radius = 0.005f;
  effect.speed = {2.0f, 4.0f};
  effect.lifetime = {1.0f, 1.5f};
  effect.acceleration = {0.0f, -9.8f, 0.0f};
  effect.linear_drag = 0.3f;
  effect.color_over_life = {{{0.0f, vec4(1.0f, 1.0f, 0.0f, 1.0f)},
                             {0.8f, vec4(1.0f, 0.9f, 0.0f, 1.0f)},
                             {1.0f, vec4(1.0f, 0.8f, 0.0f, 0.5f)}}};
  effect.size_over_life = {{{0.0f, 0.4f}, {0.7f, 0.2f}, {1.0f, 0.1f}}};
  return effect;
}

void setup_urine_effect(engine::World& world) {
  if (world.resource<UrineEffectAssets>().effect) return;
  engine::log::info(kLog, "Initializing urine particle effect...");
  auto handle = world.resource_mut<engine::render::Assets<engine::render::ParticleEffect>>()->add(
      urine_effect());
  world.resource_mut<UrineEffectAssets>()->effect = std::move(handle);
  engine::log::info(kLog, "Urine effect initialized!");
}

void handle_urination_input(engine::World& world) {
  const auto* locked = world.get_resource<CursorLocked>();
  // Without a locked cursor the key is not read and the supply neither refills nor drains.
  if (!locked || !locked->value) return;
  const float dt = world.resource<engine::Time>().delta_seconds();
  auto state = world.resource_mut<UrinationState>();
  if (!state.read().is_urinating)
    state->level = std::min(state.read().level + dt / kRefillSeconds, 1.0f);
  const auto* keys = world.get_resource<engine::input::ButtonInput<engine::input::KeyCode>>();
  const bool held = keys && keys->pressed(engine::input::KeyCode::KeyU);

  if (held && !state.read().is_urinating) {
    const auto& effect = world.resource<UrineEffectAssets>().effect;
    if (state.read().level < kStartLevel || !effect) return;
    const std::optional<LocalStream> stream = local_stream(world);
    if (!stream) return;
    draw_debug_marks(world, *stream);
    const auto* shared = world.get_resource<rendering::ParticleEffectAssets>();
    engine::log::info(kLog, "Spawning urine stream at {}, velocity_dir: {}, has_texture: {}",
                      vec_text(stream->origin), vec_text(stream->velocity_dir),
                      shared && shared->texture.has_value());
    const engine::Entity entity =
        spawn_emitter(world.commands(), "UrineStream", *effect, shared, stream->velocity_dir,
                      stream->origin, UrineStream{});
    state->is_urinating = true;
    state->stream = entity;
    engine::log::info(kLog, "Started urinating");
  }
  if (!state.read().is_urinating) return;

  state->level -= kDrainPerSecond * dt;
  if (held && state.read().level > 0.0f) {
    if (!state.read().stream) return;
    const std::optional<LocalStream> stream = local_stream(world);
    if (!stream) return;
    // The emitter is requested through commands, so it may not exist yet on the frame that starts
    // it; steering waits until the component is there.
    if (world.has<UrineStream>(*state.read().stream))
      steer_emitter(world, *state.read().stream, stream->origin, stream->velocity_dir);
    draw_debug_marks(world, *stream);
    return;
  }
  // The last drain can overshoot: 0.001 left and a 16 ms frame give -0.001, which becomes 0 here.
  // Dropping the entity below is what ends the stream, since cleanup_stopped_urine_streams then
  // sees that it is no longer held.
  state->level = std::max(state.read().level, 0.0f);
  state->stream.reset();
  state->is_urinating = false;
  engine::log::info(kLog, "Stopped urinating");
}

void update_remote_player_urination(engine::World& world) {
  const auto& effect = world.resource<UrineEffectAssets>().effect;
  if (!effect) return;
  const auto* shared = world.get_resource<rendering::ParticleEffectAssets>();
  auto remote = world.resource_mut<RemoteUrinationState>();
  // Ids met in this pass, used at the end to find players who left while their flag was still set.
  auto& present = world.local<std::vector<PlayerId>>();
  present.clear();
  for (auto [id, transform, yaw, pitch, urinating] :
       world.query<const PlayerId, const engine::Transform, const player::PlayerYaw,
                   const player::PlayerLookPitch, const player::PlayerIsUrinating,
                   engine::With<protocol::RemotePlayer>>()) {
    present.push_back(id);
    const glm::vec3 origin = stream_origin(transform.translation, yaw.value);
    const glm::vec3 direction = kLaunchSpeed * player::view_direction(yaw.value, pitch.value);
    if (urinating.value) {
      if (const auto found = remote->streams.find(id); found != remote->streams.end()) {
        // The entry counts even while its entity lacks the component, so no second stream is
        // spawned for the player.
        if (world.has<UrineStream>(found->second))
          steer_emitter(world, found->second, origin, direction);
        continue;
      }
      const engine::Entity entity =
          spawn_emitter(world.commands(), fmt::format("UrineStream_Player{}", id.value), *effect,
                        shared, direction, origin, UrineStream{id});
      remote->streams.emplace(id, entity);
      engine::log::info(kLog, "Spawned urine stream for remote player {}", id);
    } else if (remote->streams.erase(id) > 0) {
      engine::log::info(kLog, "Remote player {} stopped urinating, effect will fade", id);
    }
  }
  // A departed player no longer appears in the query, so the flag branch above cannot release the
  // entry; without this step the stream would count as held and keep emitting.
  std::erase_if(remote->streams, [&](const auto& entry) {
    return std::find(present.begin(), present.end(), entry.first) == present.end();
  });
}

void cleanup_stopped_urine_streams(engine::World& world) {
  const auto& local = world.resource<UrinationState>();
  const auto& remote = world.resource<RemoteUrinationState>();
  const float now = static_cast<float>(world.resource<engine::Time>().elapsed_seconds());
  for (auto [entity, stream, instance] :
       world.query<engine::Entity, UrineStream, engine::render::ParticleEffectInstance>()) {
    // Stopping is final: a new press or flag spawns a new emitter. Skipping here keeps the first
    // stop time, which the surplus sort relies on.
    if (stream.read().stopped) continue;
    bool held = local.stream == entity;
    if (const auto& owner = stream.read().owner) {
      const auto found = remote.streams.find(*owner);
      held = found != remote.streams.end() && found->second == entity;
    }
    if (held) continue;
    stream->stopped = true;
    stream->stopped_at = now;
    // Ends emission only; particles already in the air live out their 1 to 1.5 s, and the entity
    // stays until the surplus pass takes it.
    instance->spawning = false;
  }
  despawn_surplus_streams(world);
}

void cleanup_urine_effects(engine::World& world) {
  despawn_all_with<UrineStream>(world);
  auto state = world.resource_mut<UrinationState>();
  // The references go together with the entities, so neither handler takes a removed stream for a
  // running one later.
  state->is_urinating = false;
  state->stream.reset();
  world.resource_mut<RemoteUrinationState>()->streams.clear();
}

void UrinationPlugin::build(engine::App& app) const {
  app.init_resource<UrineEffectAssets>();
  app.init_resource<RemoteUrinationState>();
  app.init_resource<UrinationState>();
  // Cleanup is listed last because it judges streams by the references that the two systems before
  // it set or drop.
  app.add_systems(engine::Update,
                  engine::systems<setup_urine_effect, handle_urination_input,
                                  update_remote_player_urination, cleanup_stopped_urine_streams>());
  app.add_systems(engine::on_exit(AppState::InGame), engine::system<cleanup_urine_effects>());
}

}  // namespace client::gameplay::urine
