/*
 * Builds, moves and colours the cigarettes from the same three parts. The first-person one hangs
 * under the main camera and eases between two stored poses according to CigaretteState; the remote
 * ones are placed in the world anew on each update from the player's transform, yaw, pitch and
 * animation state. Handles kept in CigaretteState and RemoteCigaretteState stop a second cigarette
 * from being spawned for the same holder. Taking another weapon also queues the actions that close
 * an open toke or exhale, so the despawn step matters to the server as well as to the picture.
 */
#include "src/bin/client/gameplay/cigarette_viewmodel.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <glm/gtc/constants.hpp>

#include "engine/app/time.hpp"
#include "engine/ecs/name.hpp"
#include "engine/log/log.hpp"
#include "engine/render/components.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/shapes.hpp"
#include "engine/render/visibility.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/color.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/despawn_all.hpp"
#include "src/bin/client/gameplay/ash.hpp"
#include "src/bin/client/gameplay/cigarette_state.hpp"
#include "src/bin/client/gameplay/player.hpp"
#include "src/bin/client/gameplay/player_heading.hpp"
#include "src/bin/client/gameplay/smoke.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/state.hpp"
#include "src/protocol/debug_format.hpp"

namespace client::gameplay::weapons {
namespace {

namespace protocol = quarvel::protocol;
using engine::render::StandardMaterial;
using protocol::PlayerId;

constexpr std::string_view kLog = "client::gameplay::weapons";

// A cylinder along Y turned to lie along Z.
const glm::quat kAlongZ = glm::angleAxis(glm::half_pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f));

// The base colour is given in sRGB and converted before use; the emissive part is used as it
// stands and may exceed 1.
struct EmberLook {
  glm::vec3 base_srgb;
  glm::vec3 emissive;
};
constexpr EmberLook kEmberIdle{{0.3f, 0.1f, 0.05f}, {0.5f, 0.2f, 0.05f}};
constexpr EmberLook kEmberRemoteToking{{1.0f, 0.4f, 0.1f}, {3.0f, 0.8f, 0.1f}};
// Glow 0 gives an emissive of (2, 0.5, 0.1) and glow 3 gives (5, 1.4, 0.1). Glow 1 matches the
// fixed look of a toking remote player.
EmberLook local_toking_look(float glow) {
  return {{1.0f, 0.4f, 0.1f}, {2.0f + glow, 0.5f + 0.3f * glow, 0.1f}};
}

StandardMaterial cigarette_material(glm::vec3 srgb, float roughness, glm::vec3 emissive) {
  StandardMaterial material;
  // The same conversion as in apply_look, so a freshly made idle ember compares equal to the idle
  // look and is not rewritten.
  material.base_color = engine::ui::Color::srgb(srgb.r, srgb.g, srgb.b).vec4();
  material.perceptual_roughness = roughness;
  material.emissive = glm::vec4(emissive, 1.0f);
  return material;
}

// The material is written only when the look changes it, so an unchanged ember costs nothing
// downstream.
void apply_look(engine::World& world, const engine::render::MeshMaterial3d& material,
                const EmberLook& look) {
  auto materials = world.resource_mut<engine::render::Assets<StandardMaterial>>();
  const StandardMaterial* current = materials.read().get(material.handle.id());
  if (!current) return;
  const glm::vec4 base =
      engine::ui::Color::srgb(look.base_srgb.r, look.base_srgb.g, look.base_srgb.b).vec4();
  const glm::vec4 emissive(look.emissive, 1.0f);
  // Exact comparison of floats works here because both sides come from the same constants through
  // the same calculation.
  if (current->base_color == base && current->emissive == emissive) return;
  StandardMaterial* edited = materials->get_mut(material.handle.id());
  edited->base_color = base;
  edited->emissive = emissive;
}

void show_local_ember(engine::World& world, const EmberLook& look) {
  auto ember =
      world.query<const engine::render::MeshMaterial3d, engine::With<CigaretteEmber>>().single();
  if (ember) apply_look(world, std::get<0>(*ember), look);
}

struct Parts {
  engine::render::MeshHandle body_mesh, filter_mesh, ember_mesh;
  engine::render::StandardMaterialHandle body, filter, ember;
};

// Each call adds new assets, so every cigarette has an ember material of its own. Sharing one
// would make a single player's toke light up all the embers.
Parts add_parts(engine::World& world) {
  auto meshes = world.resource_mut<engine::render::Assets<engine::render::Mesh>>();
  auto materials = world.resource_mut<engine::render::Assets<StandardMaterial>>();
  // Radius, then full length: the body is 0.07 long, the filter 0.02 and slightly thicker, the
  // ember 0.005. The offsets in spawn_parts and kCigaretteTipOffset are derived from these lengths
  // and must change with them.
  return {meshes->add(engine::render::cylinder(0.004f, 0.07f)),
          meshes->add(engine::render::cylinder(0.0045f, 0.02f)),
          meshes->add(engine::render::cylinder(0.004f, 0.005f)),
          materials->add(cigarette_material({0.95f, 0.92f, 0.85f}, 0.9f, glm::vec3(0.0f))),
          materials->add(cigarette_material({0.85f, 0.65f, 0.4f}, 0.95f, glm::vec3(0.0f))),
          materials->add(cigarette_material(kEmberIdle.base_srgb, 0.5f, kEmberIdle.emissive))};
}

engine::Transform placed(glm::vec3 position, glm::quat rotation) {
  engine::Transform transform = engine::Transform::from_translation(position);
  transform.rotation = rotation;
  return transform;
}

// Spawns the body and filter under `root`, `along` the cigarette's axis, and returns the
// ember's commands for the caller's marker.
engine::EntityCommands spawn_parts(engine::Commands& commands, engine::Entity root,
                                   const Parts& parts, glm::vec3 along, glm::quat turn) {
  using engine::render::Mesh3d;
  using engine::render::MeshMaterial3d;
  commands
      .spawn(engine::Name{"CigaretteBody"}, Mesh3d{parts.body_mesh}, MeshMaterial3d{parts.body},
             placed(glm::vec3(0.0f), turn))
      .set_parent(root);
  // Half the body plus half the filter, 0.035 + 0.01 = 0.045, so the two ends just meet.
  commands
      .spawn(engine::Name{"CigaretteFilter"}, Mesh3d{parts.filter_mesh},
             MeshMaterial3d{parts.filter}, placed(along * 0.045f, turn))
      .set_parent(root);
  // On the opposite end from the filter: 0.035 + 0.0025 = 0.0375, the tip offset. The caller's
  // marker is what later lets the ember be found and recoloured.
  auto ember =
      commands.spawn(engine::Name{"CigaretteEmber"}, Mesh3d{parts.ember_mesh},
                     MeshMaterial3d{parts.ember}, placed(along * -kCigaretteTipOffset, turn));
  ember.set_parent(root);
  return ember;
}

}  // namespace

void show_ember_idle(engine::World& world) {
  show_local_ember(world, kEmberIdle);
}

// The glow is not clamped here; the caller keeps it at 3 or below.
void show_ember_toking(engine::World& world, float glow) {
  show_local_ember(world, local_toking_look(glow));
}

void spawn_cigarette_viewmodel(engine::World& world) {
  if (world.resource<WeaponState>().current != Weapon::Cigarette) return;
  // The stored handle is what makes this fit to run every frame: once it is set nothing more is
  // spawned until despawn_cigarette_viewmodel or a state reset clears it.
  if (world.resource<CigaretteState>().viewmodel_entity) return;
  auto camera = world.query<engine::Entity, engine::With<MainCamera>>().single();
  if (!camera) return;
  const Parts parts = add_parts(world);
  // At rest the cigarette is rolled 30 degrees about the view axis; the toke pose has no rotation
  // and sits centred and closer to the eye.
  const glm::quat rest = glm::angleAxis(-glm::pi<float>() / 6.0f, glm::vec3(0.0f, 0.0f, 1.0f));
  const glm::vec3 toke_position{0.0f, -0.08f, -0.15f};
  engine::Commands& commands = world.commands();
  const engine::Entity root =
      commands
          .spawn(engine::Name{"CigaretteViewmodel"}, placed(kCigaretteRestPosition, rest),
                 CigaretteViewmodel{rest, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), kCigaretteRestPosition,
                                    toke_position},
                 engine::render::Visibility::Inherited)
          .id();
  // Laid along Z with the filter on the positive side, towards the viewer, and the ember pointing
  // away.
  spawn_parts(commands, root, parts, glm::vec3(0.0f, 0.0f, 1.0f), kAlongZ).insert(CigaretteEmber{});
  // As a child of the camera, the cigarette has its poses read in camera space, so it follows the
  // view without further work.
  commands.entity(root).set_parent(std::get<0>(*camera));
  world.resource_mut<CigaretteState>()->viewmodel_entity = root;
  engine::log::info(kLog, "Spawned cigarette viewmodel");
}

void update_cigarette_viewmodel_position(engine::World& world) {
  auto viewmodel = world.query<engine::Transform, const CigaretteViewmodel>().single();
  if (!viewmodel) return;
  auto& [transform, poses] = *viewmodel;
  // The share of the remaining way covered this frame. At 60 frames per second it is 12 / 60 =
  // 0.2, and the cap of 1 makes a frame longer than 1/12 s land on the target instead of
  // overshooting it.
  const float t = std::min(world.resource<engine::Time>().delta_seconds() * 12.0f, 1.0f);
  const bool toking = world.resource<CigaretteState>().is_toking;
  const glm::vec3 target = toking ? poses.toke_position : poses.rest_position;
  const glm::quat turn = toking ? poses.toke_rotation : poses.rest_rotation;
  // Eased on a copy, so that set_if_neq can leave the transform untouched once the pose has
  // settled.
  engine::Transform eased = transform.read();
  eased.translation = eased.translation * (1.0f - t) + target * t;
  // The shorter arc: slerp from q towards -turn when the two lie on opposite hemispheres.
  eased.rotation =
      glm::slerp(eased.rotation, glm::dot(eased.rotation, turn) < 0.0f ? -turn : turn, t);
  transform.set_if_neq(eased);
}

void despawn_cigarette_viewmodel(engine::World& world) {
  if (world.resource<WeaponState>().current == Weapon::Cigarette) return;
  auto state = world.resource_mut<CigaretteState>();
  // A view of the live state and not a copy, so the toke length must go into the action before the
  // resets below.
  const CigaretteState& now = state.read();
  if (!now.is_toking && !now.smoke_entity && !now.viewmodel_entity) return;
  using Action = protocol::CigaretteAction;
  // A toke cut off by the switch is reported as an exhale that starts and ends at once, and no
  // local smoke is spawned for it. If an emitter is on record instead, only the stop is owed.
  if (now.is_toking) {
    state->pending_actions.push_back({Action::StartExhaling{now.toke_duration}});
    state->pending_actions.push_back({Action::StopExhaling{}});
  } else if (now.smoke_entity) {
    state->pending_actions.push_back({Action::StopExhaling{}});
  }
  // The handle is cleared whether or not the entity still lives, so taking the cigarette out again
  // spawns a new one. The alive check covers a root that has already gone, for example together
  // with its parent.
  if (const auto root = std::exchange(state->viewmodel_entity, std::nullopt);
      root && world.is_alive(*root))
    world.commands().entity(*root).despawn_recursive();
  // Only the handle is dropped; the emitter entity is not despawned here.
  state->smoke_entity.reset();
  state->is_toking = false;
  state->toke_duration = 0.0f;
}

void update_remote_player_cigarette_viewmodel(engine::World& world) {
  const auto& animations = world.resource<ClientState>().player_animation_states;
  auto remote = world.resource_mut<RemoteCigaretteState>();
  // Kept between runs to reuse its storage, hence the clear. It collects the players holding a
  // cigarette now, and the last loop removes the others.
  auto& seen = world.local<std::vector<PlayerId>>();
  seen.clear();
  for (auto [id, transform, yaw, pitch, weapon] :
       world.query<const PlayerId, const engine::Transform, const player::PlayerYaw,
                   const player::PlayerLookPitch, const player::PlayerEquippedWeapon,
                   engine::With<protocol::RemotePlayer>>()) {
    if (weapon.value != static_cast<std::uint8_t>(Weapon::Cigarette)) continue;
    seen.push_back(id);
    const auto animation = animations.find(id);
    // A player without an animation entry counts as not toking.
    const bool toking = animation != animations.end() && animation->second.toking;
    const glm::quat head = player::head_rotation(yaw.value, pitch.value);
    const glm::vec3 forward = head * glm::vec3(0.0f, 0.0f, -1.0f);
    const glm::vec3 right = head * glm::vec3(1.0f, 0.0f, 0.0f);
    // For a player at the origin facing along negative Z, the mouth position is (0, 0.75, -0.15)
    // and the hand position is (0.25, 0.5, -0.2).
    const glm::vec3 position =
        toking
            ? transform.translation + glm::vec3(0.0f, 0.75f, 0.0f) + forward * 0.15f
            : transform.translation + glm::vec3(0.0f, 0.5f, 0.0f) + right * 0.25f + forward * 0.2f;
    // In the hand the tilt is fixed and only the yaw follows the player; at the mouth the
    // cigarette follows the whole head rotation.
    const glm::quat base =
        toking ? head : engine::from_yaw_pitch_roll(yaw.value, 0.3f, -glm::pi<float>() / 6.0f);
    // Remote parts are built along Y, so the turn to Z is applied to the root here. It carries the
    // filter from +Y to +Z, towards the face, and the ember to the front.
    const glm::quat rotation = base * kAlongZ;

    if (const auto held = remote->viewmodels.find(id); held != remote->viewmodels.end()) {
      // A handle whose entity lacks the marker is not moved, but its map entry still prevents a
      // second spawn.
      if (world.has<RemoteCigaretteViewmodel>(held->second)) {
        auto root = world.get_mut<engine::Transform>(held->second);
        if (root) {
          engine::Transform moved = root.read();
          moved.translation = position;
          moved.rotation = rotation;
          root.set_if_neq(moved);
        }
      }
      // The ember is a child entity whose handle is not stored, so it is found by the player id in
      // its marker.
      for (auto [ember, material] :
           world.query<const RemoteCigaretteEmber, const engine::render::MeshMaterial3d>()) {
        if (ember.player_id == id)
          apply_look(world, material, toking ? kEmberRemoteToking : kEmberIdle);
      }
      continue;
    }
    const Parts parts = add_parts(world);
    engine::Commands& commands = world.commands();
    const engine::Entity root =
        commands
            .spawn(engine::Name{fmt::format("RemoteCigarette_Player{}", id.value)},
                   RemoteCigaretteViewmodel{id}, placed(position, rotation),
                   engine::render::Visibility::Inherited)
            .id();
    // Unturned and along Y, unlike the first-person cigarette, because the root's rotation already
    // includes the turn. The ember starts idle even in the middle of a toke and takes its toking
    // look on a later run.
    spawn_parts(commands, root, parts, glm::vec3(0.0f, 1.0f, 0.0f), glm::quat(1, 0, 0, 0))
        .insert(RemoteCigaretteEmber{id});
    remote->viewmodels.emplace(id, root);
    engine::log::info(kLog, "Spawned cigarette viewmodel for remote player {}", id);
  }
  // Drops the cigarettes of players who left or changed weapon. Erasing yields the next iterator,
  // so only the branch that keeps an entry advances by itself.
  for (auto it = remote->viewmodels.begin(); it != remote->viewmodels.end();) {
    if (std::find(seen.begin(), seen.end(), it->first) != seen.end()) {
      ++it;
      continue;
    }
    if (world.is_alive(it->second)) world.commands().entity(it->second).despawn_recursive();
    engine::log::info(kLog, "Despawned cigarette viewmodel for remote player {}", it->first);
    it = remote->viewmodels.erase(it);
  }
}

void sync_remote_player_toking(engine::World& world) {
  const auto& animations = world.resource<ClientState>().player_animation_states;
  for (auto [id, toking] :
       world
           .query<const PlayerId, player::PlayerIsToking, engine::With<protocol::RemotePlayer>>()) {
    const auto animation = animations.find(id);
    const bool now_toking = animation != animations.end() && animation->second.toking;
    // Compared through read access first, so the component is written only when the toke starts or
    // ends.
    if (toking.read().value != now_toking) toking->value = now_toking;
  }
}

void cleanup_remote_cigarette_effects(engine::World& world) {
  // Found by marker and not through the stored handles, so entities missing from the bookkeeping
  // go too. The bookkeeping is then replaced, leaving no handles to what was despawned.
  despawn_all_with<RemoteSmokeEffect, RemoteAshParticle, RemoteCigaretteViewmodel>(world);
  world.insert_resource(RemoteCigaretteState{});
}

}  // namespace client::gameplay::weapons
