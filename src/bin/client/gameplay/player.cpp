/*
 * Builds the player entities: the local one with input, physics and a camera link, remote ones
 * with replicated-state components and a nametag. Both spawn functions queue their work on
 * `Commands` and hang the model underneath as a child, so it moves with the player and its
 * visibility can be switched separately. The controller and collider builders are also used when
 * the local player stands up from a seat, so they define its physics in both places.
 */
#include "src/bin/client/gameplay/player.hpp"

#include <string>

#include "engine/ecs/name.hpp"
#include "engine/log/log.hpp"
#include "engine/log/rate_limit.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/components.hpp"
#include "engine/render/visibility.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/gameplay/input.hpp"
#include "src/bin/client/ui/player_names.hpp"
#include "src/protocol/debug_format.hpp"

namespace client::gameplay::player {
namespace {

using engine::render::Visibility;
using quarvel::protocol::PlayerId;
using quarvel::protocol::Vec3;

constexpr std::string_view kLog = "client::gameplay::player";

// Every model is drawn 1.8 tall with its lowest point 0.9 below the player's origin.
constexpr float kModelHeight = 1.8f;
// A standing capsule 2.5 tall; the eye stands 1.7 above its bottom.
constexpr float kCapsuleRadius = 0.35f;
// Half the straight part, without the round caps: the full height is 2 * (0.9 + 0.35) = 2.5.
constexpr float kCapsuleHalfHeight = 0.9f;
// The player's origin is the capsule's centre, 1.25 above its bottom, so the eye is 1.7 - 1.25 =
// 0.45 above the origin.
constexpr float kEyeAboveOrigin = 1.7f - (kCapsuleHalfHeight + kCapsuleRadius);

glm::vec3 to_glm(const Vec3& v) {
  return {v.x, v.y, v.z};
}

void spawn_model_child(engine::Commands& commands, engine::Entity player,
                       const player_model::PlayerModelAsset& model, Visibility visibility) {
  // The height must not be zero. A model 3.6 tall gets scale 0.5; with a `feet_offset` of 0 it is
  // then moved down by 0.9, which puts its feet 0.9 below the player's origin.
  const float scale = kModelHeight / model.height;
  engine::Transform transform;
  transform.translation = {0.0f, model.feet_offset * scale - kModelHeight / 2, 0.0f};
  transform.scale = glm::vec3(scale);
  engine::Entity child = commands
                             .spawn(engine::Name{"Player Model"}, PlayerModelMarker{}, model.scene,
                                    transform, visibility)
                             .id();
  // Being a direct child is also what lets the seat code hide and show the model.
  commands.entity(player).add_child(child);
}

// The tag is an entity of its own, not a child of the player, and `Nametag` holds the only link
// back. Hiding or moving the player therefore does not carry over to it by itself. It starts
// hidden because its place on the screen is not known yet.
void spawn_nametag(engine::Commands& commands, engine::Entity player, std::string_view name) {
  using namespace engine::ui;
  commands.spawn(Nametag{player}, NametagContainer{},
                 Node{.position_type = PositionType::Absolute,
                      .justify_content = JustifyContent::Center,
                      .align_items = AlignItems::Center,
                      .padding = UiRect::px(8, 8, 4, 4)},
                 engine::Transform{}, BackgroundColor{Color::srgba(0.0f, 0.0f, 0.0f, 0.6f)},
                 BorderRadius::all(4.0f), Visibility::Hidden,
                 Text{.value = std::string(name), .font_size = 14.0f}, TextColor{Color::white()});
}

}  // namespace

engine::physics::CharacterController local_player_controller() {
  engine::physics::CharacterController c;
  c.crouched_height = 1.3f;
  // The same 1.7 that `kEyeAboveOrigin` is derived from. Change both together, or the camera's
  // starting height no longer matches the one the controller keeps.
  c.standing_view_height = 1.7f;
  c.crouched_view_height = 1.2f;
  c.ground_detection_distance = 0.05f;
  c.step_down_detection_distance = 0.2f;
  // The cosine of about 40 degrees.
  c.max_slope_cosine = 0.766f;
  c.stop_speed = 2.54f;
  c.friction = 4.0f;
  c.ground_acceleration = 5.0f;
  c.air_acceleration = 12.0f;
  c.gravity = 20.3f;
  c.step_height = 1.0f;
  c.crouch_speed_factor = 1.0f / 3.0f;
  c.walk_speed = 10.0f;
  c.air_speed = 1.5f;
  c.max_speed = 100.0f;
  c.jump_height = 1.5f;
  c.max_air_speed = 0.76f;
  c.unground_speed = 10.0f;
  c.min_ledge_space = 0.5f;
  c.coyote_time = 0.15f;
  c.jump_buffer = 0.15f;
  c.step_up_in_air = true;
  c.step_into_air = false;
  c.filter = engine::physics::QueryFilter{};
  c.slide.slide_iterations = 4;
  c.slide.depenetration_iterations = 16;
  c.slide.max_depenetration_error = 0.0001f;
  c.slide.penetration_rejection_threshold = 0.5f;
  c.slide.skin_width = 0.0075f;
  c.slide.plane_similarity = 0.9961947f;
  c.slide.max_planes = 20;
  c.slide.planes.clear();
  return c;
}

engine::physics::Collider local_player_collider() {
  return engine::physics::Collider::capsule(kCapsuleRadius, kCapsuleHalfHeight);
}

void spawn_local_player(engine::Commands& commands, PlayerId id,
                        std::optional<engine::Entity> camera,
                        const player_model::PlayerModelAsset* model, std::optional<Vec3> position) {
  const Vec3 at = position.value_or(kDefaultSpawn);
  engine::log::info(kLog, "Spawning local player {} at {}", id, quarvel::protocol::debug_text(at));
  // The id is usable at once although the spawn is only queued, so the model child and the camera
  // link below can already refer to it.
  engine::Entity player =
      commands
          .spawn(engine::Name{"Local Player"}, quarvel::protocol::LocalPlayer{}, id,
                 engine::Transform::from_translation(to_glm(at)), input::LocalPlayerInput{},
                 local_player_controller(), engine::physics::RigidBody::Kinematic,
                 local_player_collider(), Visibility::Inherited)
          .id();
  // The local model starts hidden because the camera sits at the player's own eye.
  if (model) spawn_model_child(commands, player, *model, Visibility::Hidden);
  if (camera) {
    // The view starts at the player's eye; the character controller keeps it there.
    glm::vec3 eye = to_glm(at) + glm::vec3(0.0f, kEyeAboveOrigin, 0.0f);
    // Pushed behind the spawn, so the player exists by the time the camera is linked to it. The
    // camera may have been despawned by then, hence the check.
    commands.push([camera = *camera, eye, player](engine::World& world) {
      if (!world.is_alive(camera)) return;
      world.insert(
          camera,
          engine::physics::CharacterCameraLink{
              .character = player, .step_window = 0.2f, .snap_height = 10.0f, .smoothing = true});
      if (auto transform = world.get_mut<engine::Transform>(camera)) transform->translation = eye;
    });
  }
  engine::log::info(kLog, "Local player spawned!");
}

// No position is passed in, so a remote player begins at the default spawn. Unlike the local
// player it gets no controller, body or collider.
void spawn_remote_player(engine::Commands& commands, ClientState& state, PlayerId id,
                         std::string_view name, const player_model::PlayerModelAsset* model) {
  engine::log::limited::info(kLog, "Spawning remote player {}", id);
  engine::Entity player =
      commands
          .spawn(engine::Name{fmt::format("Remote Player {}", id.value)},
                 quarvel::protocol::RemotePlayer{}, id, PlayerYaw{}, PlayerLookPitch{},
                 PlayerEquippedWeapon{}, PlayerIsToking{}, PlayerIsUrinating{},
                 engine::Transform::from_translation(to_glm(kDefaultSpawn)), Visibility::Inherited)
          .id();
  if (model) spawn_model_child(commands, player, *model, Visibility::Inherited);
  // The name as chat and the scoreboard show it: on one line, cut, "Player {id}" when empty.
  const std::string shown = ui::player_display_name(name, id);
  engine::log::limited::info(kLog, "Spawning nametag UI for player: {}", shown);
  spawn_nametag(commands, player, shown);
  // Recorded right away, before the queued spawn is applied. An earlier entry for the same id is
  // replaced, but the entity it named is not despawned here.
  state.player_entities[id] = player;
}

}  // namespace client::gameplay::player
