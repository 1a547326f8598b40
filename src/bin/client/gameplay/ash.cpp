/*
 * Turns cigarette flicks into short-lived flakes and moves them until they expire. The local path
 * places a burst from the camera matrix, the remote path from a player's position and head angles,
 * and both hand over to one shared spawner. The flake type separates the two kinds: it selects
 * which update moves a flake, whether it shrinks, and which flakes count towards the remote limit.
 * Variation comes from the clock and the flake's index, not from a random generator.
 */
#include "src/bin/client/gameplay/ash.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/app/time.hpp"
#include "engine/ecs/name.hpp"
#include "engine/log/log.hpp"
#include "engine/log/rate_limit.hpp"
#include "engine/render/components.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/shapes.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/color.hpp"
#include "src/bin/client/gameplay/cigarette_viewmodel.hpp"
#include "src/bin/client/gameplay/player.hpp"
#include "src/bin/client/gameplay/player_heading.hpp"
#include "src/bin/client/state.hpp"
#include "src/protocol/debug_format.hpp"
#include "src/protocol/ids.hpp"

namespace client::gameplay::weapons {
namespace {

namespace protocol = quarvel::protocol;

constexpr std::string_view kLog = "client::gameplay::weapons";

// How many flakes a burst at `now` has, and its turn: both a fixed function of the clock.
struct BurstShape {
  // From 3 to 5.
  std::uint32_t count;
  // Radians, from 0 up to but not including 2; added to every flake's angle.
  float turn;
};
// Uses only the fraction of the second: at 12.5 the fraction is 0.5, giving 3 + 1 = 4 flakes and a
// turn of 1.0. The clock must not be negative, since truncation would then leave a negative
// fraction.
BurstShape burst_shape(float now) {
  const float fraction = now - std::trunc(now);
  return {3 + static_cast<std::uint32_t>(std::trunc(fraction * 3.0f)), 2.0f * fraction};
}

// Unit vectors in world space for the camera or head that flicks.
struct Axes {
  glm::vec3 forward, up, right;
};

// Adds one mesh and one material per call, which all flakes of the burst share. The index and the
// turn alone tell the flakes apart.
template <class Flake>
void spawn_burst(engine::World& world, const BurstShape& shape, glm::vec3 origin, const Axes& axes,
                 float now, const std::string& name) {
  auto& meshes = *world.resource_mut<engine::render::Assets<engine::render::Mesh>>();
  auto& materials = *world.resource_mut<engine::render::Assets<engine::render::StandardMaterial>>();
  engine::render::StandardMaterial grey;
  grey.base_color = engine::ui::Color::srgb(0.3f, 0.3f, 0.3f).vec4();
  const engine::render::Mesh3d mesh{meshes.add(engine::render::cylinder(0.003f, 0.001f))};
  const engine::render::MeshMaterial3d material{materials.add(grey)};
  // Common throw: mostly along the view and slightly down, relative to the viewer and not to the
  // world.
  const glm::vec3 base = axes.forward * 0.3f - axes.up * 0.1f;
  for (std::uint32_t i = 0; i < shape.count; ++i) {
    // Flakes are half a radian apart: with a turn of 1.0, four of them get 1.0, 1.5, 2.0 and 2.5.
    const float a = 0.5f * static_cast<float>(i) + shape.turn;
    engine::Transform transform = engine::Transform::from_translation(
        origin + glm::vec3(std::cos(a) * 0.01f, 0.0f, std::sin(a) * 0.01f));
    // From 0.8 for the first flake to 1.2 for a fifth.
    transform.scale = glm::vec3(0.8f + 0.1f * static_cast<float>(i));
    Flake flake;
    flake.spawn_time = now;
    // Doubling the angle spreads the directions twice as far apart as the starting points.
    flake.velocity = base + glm::vec3(std::cos(2 * a) * 0.1f, 0.0f, std::sin(2 * a) * 0.1f);
    // Staggered so that a burst thins out: 2.0 seconds for the first flake, 3.2 for a fifth.
    flake.lifetime = 2.0f + 0.3f * static_cast<float>(i);
    flake.spin = {std::sin(3 * a) * 8.0f, std::cos(2 * a) * 6.0f, std::sin(4 * a) * 7.0f};
    world.commands().spawn(engine::Name{name}, mesh, material, transform, flake);
  }
}

// Moves and turns every flake of kind `Flake`, removing those past their lifetime; local flakes
// shrink in their last 30 %.
template <class Flake>
void move_flakes(engine::World& world) {
  const auto& time = world.resource<engine::Time>();
  const float now = static_cast<float>(time.elapsed_seconds());
  const float dt = time.delta_seconds();
  for (auto [entity, flake, transform] : world.query<engine::Entity, Flake, engine::Transform>()) {
    const float age = now - flake.read().spawn_time;
    // An expired flake is skipped after its removal is requested, so nothing below touches it.
    if (age > flake.read().lifetime) {
      world.commands().entity(entity).despawn();
      continue;
    }
    glm::vec3 velocity = flake.read().velocity;
    velocity.y -= 2.0f * dt;
    velocity *= 0.98f;
    flake->velocity = velocity;
    const glm::vec3 turn = flake.read().spin * dt;
    // Uses the velocity after this frame's pull and damping, not the one the frame began with.
    transform->translation += velocity * dt;
    // Multiplying on the right turns the flake about its own axes; on the left it would turn about
    // the world's.
    transform->rotation = transform->rotation * glm::angleAxis(turn.x, glm::vec3(1, 0, 0)) *
                          glm::angleAxis(turn.y, glm::vec3(0, 1, 0)) *
                          glm::angleAxis(turn.z, glm::vec3(0, 0, 1));
    if constexpr (std::is_same_v<Flake, AshParticle>) {
      const float rest = 1.0f - age / flake.read().lifetime;
      // With a lifetime of 2.0 and an age of 1.7, the rest is 0.15 and the scale 0.5. The floor of
      // 0.1 keeps the scale from reaching zero.
      if (rest < 0.3f) transform->scale = glm::vec3(std::max(rest / 0.3f, 0.1f));
    }
  }
}

}  // namespace

std::uint32_t spawn_local_ash_burst(engine::World& world, const glm::mat4& camera, float now) {
  // The matrix columns are right, up and backward, hence the minus for forward. Normalizing
  // removes any scale in the matrix.
  const Axes axes{-glm::normalize(glm::vec3(camera[2])), glm::normalize(glm::vec3(camera[1])),
                  glm::normalize(glm::vec3(camera[0]))};
  // Stands in when there is not exactly one first-person cigarette to read.
  glm::vec3 held = kCigaretteRestPosition;
  if (auto viewmodel =
          world.query<const engine::Transform, engine::With<CigaretteViewmodel>>().single())
    held = std::get<0>(*viewmodel).translation;
  // Camera space looks down negative Z, so the held Z is subtracted to become a forward distance:
  // -0.5 adds 0.5.
  const glm::vec3 tip = glm::vec3(camera[3]) + axes.right * held.x + axes.up * held.y +
                        axes.forward * (kCigaretteTipOffset - held.z);
  const BurstShape shape = burst_shape(now);
  spawn_burst<AshParticle>(world, shape, tip, axes, now, "AshParticle");
  return shape.count;
}

// Handles the queued flicks and empties the queue in the same run. Flicks over the limit, or whose
// player is not found, are dropped and not kept for later.
void update_remote_player_ash(engine::World& world) {
  auto& flicks = world.resource_mut<ClientState>()->pending_ash_flicks;
  if (flicks.empty()) return;
  const float now = static_cast<float>(world.resource<engine::Time>().elapsed_seconds());
  const BurstShape shape = burst_shape(now);
  // Counted once and then raised by hand with each burst, so several flicks in one frame share the
  // limit.
  std::size_t alive = world.query<engine::Entity, engine::With<RemoteAshParticle>>().count();
  for (const protocol::PlayerId id : flicks) {
    // With bursts of 4, 252 living flakes still allow one and 253 do not. All bursts of a run have
    // the same size, so once one does not fit, no later one would.
    if (alive + shape.count > kMaxRemoteAshFlakes) break;
    for (auto [player, transform, yaw, pitch] :
         world.query<const protocol::PlayerId, const engine::Transform, const player::PlayerYaw,
                     const player::PlayerLookPitch, engine::With<protocol::RemotePlayer>>()) {
      if (player != id) continue;
      // The direction comes from the look angles, not from the rotation in the player's transform.
      const glm::quat head = player::head_rotation(yaw.value, pitch.value);
      const Axes axes{head * glm::vec3(0, 0, -1), head * glm::vec3(0, 1, 0),
                      head * glm::vec3(1, 0, 0)};
      const glm::vec3 origin = transform.translation + glm::vec3(0.0f, 0.5f, 0.0f) +
                               axes.right * 0.25f + axes.forward * 0.25f;
      spawn_burst<RemoteAshParticle>(world, shape, origin, axes, now,
                                     fmt::format("RemoteAshParticle_Player{}", id.value));
      alive += shape.count;
      engine::log::limited::info(kLog, "Remote player {} hat abgeascht", id);
      break;
    }
  }
  flicks.clear();
}

void update_ash_particles(engine::World& world) {
  move_flakes<AshParticle>(world);
}

void update_remote_ash_particles(engine::World& world) {
  move_flakes<RemoteAshParticle>(world);
}

}  // namespace client::gameplay::weapons
