/*
 * Connects characters and their linked cameras in the world to the movement step, which works on
 * plain values. In each fixed step one system gathers input and view yaw, moves the bodies and
 * then swaps the colliders whose shape changed; a second turns the cameras after it, so a look
 * action steers the walk from the next fixed step on. A third system, run in `Update`, sets the
 * cameras at the eyes and eases crouching and steps, using the running total `stepped` that the
 * move keeps. Component hooks queue the adding and removing of the state components that these
 * systems query.
 */
#include "engine/physics/character_controller.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <glm/trigonometric.hpp>

#include "engine/app/app.hpp"
#include "engine/input/input_action_plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/character_step.hpp"
#include "engine/physics/components.hpp"
#include "engine/transform/transform.hpp"
#include "engine/transform/yaw_pitch_roll.hpp"

namespace engine::physics {
namespace {

constexpr std::string_view kLog = "engine::physics";

CharacterInput read_input(const World& world, Entity character, float yaw) {
  using input::find_action;
  CharacterInput in;
  in.yaw = yaw;
  // An action that is not found leaves its field at the default, so a character without input is
  // still stepped and can fall.
  if (const auto* move = find_action<CharacterMove>(world, character)) in.move = move->fixed.value;
  if (const auto* jump = find_action<CharacterJump>(world, character)) {
    in.jump_pressed = jump->fixed.started;
  }
  if (const auto* crouch = find_action<CharacterCrouch>(world, character)) {
    in.crouch = crouch->fixed.fired;
  }
  return in;
}

// What `move_characters` keeps from one run to the next, so that a step allocates nothing.
struct MoveLists {
  std::vector<std::pair<Entity, float>> camera_yaws;  // linked characters' view yaws
  std::vector<std::pair<Entity, Collider>> reshaped;  // characters whose shape changes
  StepBuffers step;
};

// The view yaw of each character with a linked camera, into `yaws`.
void find_camera_yaws(World& world, std::vector<std::pair<Entity, float>>& yaws) {
  yaws.clear();
  for (auto [link, transform] : world.query<const CharacterCameraLink, const Transform>()) {
    yaws.emplace_back(link.character, yaw_pitch_roll(transform.rotation).yaw);
  }
}

// The character's view yaw: its linked camera's, else its own.
float view_yaw(const std::vector<std::pair<Entity, float>>& camera_yaws, Entity character,
               const Transform& transform) {
  // With several cameras linked to one character, the first that the query gave decides.
  for (const auto& [linked, yaw] : camera_yaws) {
    if (linked == character) return yaw;
  }
  return yaw_pitch_roll(transform.rotation).yaw;
}

// Gives a character whose controller goes its standing shape back.
void restore_standing(World& world, Entity entity) {
  const CharacterControllerState* state = world.get<CharacterControllerState>(entity);
  if (!state || !state->crouching || !state->standing) return;
  // The centre rises by the difference in depth, so the feet stay put: radius 0.4 and half height
  // 0.5 give a depth of 0.9, crouched to 1.3 high 0.65, so the rise is 0.25.
  const float rise = capsule_depth(*state->standing) - capsule_depth(*state->crouched);
  // The shape and rise are copied into the command, because the state component may be gone when
  // it runs.
  world.commands().push([entity, standing = *state->standing, rise](World& world) {
    if (!world.is_alive(entity)) return;
    world.insert(entity, standing);
    if (auto transform = world.get_mut<Transform>(entity)) transform->translation.y += rise;
  });
}

}  // namespace

void CharacterControllerPlugin::build(App& app) const {
  World& world = app.world();
  world.component_hooks<CharacterController>()
      .on_add([](World& world, Entity entity) {
        world.commands().push([entity](World& world) {
          // The controller may have been removed again before this command runs; state must not be
          // left behind without it.
          if (!world.has<CharacterController>(entity)) return;
          world.insert(entity, CharacterControllerState{});
          // Without this component each step would start from zero velocity, and a fall would
          // never gather speed. A velocity already present is kept.
          if (!world.has<LinearVelocity>(entity)) world.insert(entity, LinearVelocity{});
        });
      })
      .on_remove([](World& world, Entity entity) {
        restore_standing(world, entity);
        world.commands().entity(entity).remove<CharacterControllerState>();
      });
  world.component_hooks<CharacterCameraLink>()
      .on_add([](World& world, Entity entity) {
        world.commands().entity(entity).insert(CharacterCameraState{});
      })
      .on_remove([](World& world, Entity entity) {
        world.commands().entity(entity).remove<CharacterCameraState>();
      });
  app.add_systems(FixedUpdate, chain<move_characters, turn_character_cameras>());
  app.add_systems(Update, system<place_character_cameras>());
}

void move_characters(World& world) {
  const float dt = world.resource<Time>().delta_seconds();
  const PhysicsWorld& physics = world.resource<PhysicsWorld>();
  auto& [yaws, reshaped, buffers] = world.local<MoveLists>();
  find_camera_yaws(world, yaws);
  for (auto [entity, settings, state_mut, transform, collider, velocity] :
       world.query<Entity, const CharacterController, CharacterControllerState, Transform,
                   const Collider, Opt<LinearVelocity>>()) {
    // The timers inside are rewritten on each step, so the state is written without being marked
    // as changed.
    CharacterControllerState& state = state_mut.bypass_change_detection();
    // The capsules are taken once, because while crouching `collider` holds the crouched shape and
    // would pass for the standing one. A refused collider is tried again on each step, so a
    // capsule given later starts the character moving.
    if (!state.standing && !take_capsules(state, collider, settings)) {
      if (!state.refused) {
        log::warn(kLog, "Character {} needs an upright capsule collider; it does not move", entity);
        state.refused = true;
      }
      continue;
    }
    const CharacterInput input =
        read_input(world, entity, view_yaw(yaws, entity, transform.read()));
    CharacterBody body{transform.read().translation,
                       velocity ? velocity.read().value : glm::vec3(0)};
    step_character(physics, entity, settings, state, body, input, dt, buffers);

    // Only the translation comes from the step; a character at rest does not mark its transform as
    // changed.
    transform.set_if_neq(
        Transform{body.position, transform.read().rotation, transform.read().scale});
    if (velocity) velocity.set_if_neq(LinearVelocity{body.velocity});
    const Collider& wanted = state.crouching ? *state.crouched : *state.standing;
    if (!collider.same_shape(wanted)) reshaped.emplace_back(entity, wanted);
  }
  // Inserting waits until the query loop is over, so no collider is replaced while the loop still
  // refers to it.
  for (auto& [entity, shape] : reshaped) world.insert(entity, std::move(shape));
  reshaped.clear();
}

void turn_character_cameras(World& world) {
  for (auto [link, transform] : world.query<const CharacterCameraLink, Transform>()) {
    const auto* look = input::find_action<CharacterLook>(world, link.character);
    if (!look || look->fixed.value == glm::vec2(0.0f)) continue;
    YawPitchRoll angles = yaw_pitch_roll(transform.read().rotation);
    // Yaw grows to the left, so turning right subtracts: from yaw 0, facing -z, a look of 90
    // degrees gives -90, facing +x.
    angles.yaw -= glm::radians(look->fixed.value.x);
    angles.pitch =
        std::clamp(angles.pitch - glm::radians(look->fixed.value.y), -kMaxLookPitch, kMaxLookPitch);
    transform->rotation = from_yaw_pitch_roll(angles.yaw, angles.pitch);
  }
}

void place_character_cameras(World& world) {
  const float dt = world.resource<Time>().delta_seconds();
  for (auto [link, camera, transform] :
       world.query<const CharacterCameraLink, CharacterCameraState, Transform>()) {
    const auto* settings = world.get<CharacterController>(link.character);
    const auto* state = world.get<CharacterControllerState>(link.character);
    const auto* body = world.get<Transform>(link.character);
    const auto* collider = world.get<Collider>(link.character);
    // `standing` is empty until the first move accepts the collider; `crouched` is filled along
    // with it, so one test covers both.
    if (!settings || !state || !body || !collider || !state->standing) continue;
    CharacterCameraState& view = camera.bypass_change_detection();

    const float target =
        state->crouching ? settings->crouched_view_height : settings->standing_view_height;
    // The full change takes `step_window`: heights of 1.7 and 1.2 over 0.2 s give 2.5 m/s. The
    // lower bound keeps a zero window from dividing by zero.
    const float crouch_rate =
        std::abs(settings->standing_view_height - settings->crouched_view_height) /
        std::max(link.step_window, 1e-3f);
    if (!view.view_height || !link.smoothing) {
      view.view_height = target;
    } else {
      float change = target - *view.view_height;
      view.view_height =
          *view.view_height + std::clamp(change, -crouch_rate * dt, crouch_rate * dt);
    }

    // A step moves the body at once; the view keeps its height and eases after it.
    const float rise =
        view.stepped_seen ? static_cast<float>(state->stepped - *view.stepped_seen) : 0.0f;
    // Comparing running totals catches the steps of all fixed steps since the last frame, whether
    // none or several ran. The first frame only records the total.
    view.stepped_seen = state->stepped;
    if (!link.smoothing || rise >= link.snap_height) {
      view.step_offset = 0.0f;
    } else if (rise != 0.0f) {
      // A step up of 0.3 sets the offset to -0.3, which cancels the body's jump, and then eases at
      // 1.5 m/s over 0.2 s. Another step before the end adds to what is left and restarts the
      // window.
      view.step_offset -= rise;
      view.ease_rate = std::abs(view.step_offset) / std::max(link.step_window, 1e-3f);
    }
    const float ease = view.ease_rate * dt;
    // Moves the offset towards 0 by at most `ease` without passing it: -0.3 with 0.025 becomes
    // -0.275, while -0.01 becomes 0.
    view.step_offset = std::clamp(0.0f, view.step_offset - ease, view.step_offset + ease);

    const std::optional<Collider>& shape = state->crouching ? state->crouched : state->standing;
    glm::vec3 eye = body->translation;
    // View heights count from the capsule's bottom, so its depth is taken off the centre.
    // Crouching lowers centre and depth alike, which keeps the eye from jumping.
    eye.y += *view.view_height + view.step_offset - capsule_depth(*shape);
    if (transform.read().translation != eye) transform->translation = eye;
  }
}

}  // namespace engine::physics
