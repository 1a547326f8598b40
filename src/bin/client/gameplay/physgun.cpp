/*
 * Turns mouse and keyboard input into requests to the server about one held object. `PhysgunState`
 * links the steps: `handle_physgun_input` fills it on a grab and clears it on release or freeze,
 * the rotation and scroll handlers change its target rotation and distance, and
 * `send_physgun_updates` combines it with the current view into the wanted place. The client never
 * moves the object here; it only sends messages. The crosshair's visibility follows the current
 * weapon separately.
 */
#include "src/bin/client/gameplay/physgun.hpp"

#include <algorithm>

#include <glm/geometric.hpp>

#include "engine/render/visibility.hpp"
#include "engine/transform/transform.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/conditions.hpp"
#include "src/bin/client/gameplay/object_pick.hpp"
#include "src/bin/client/gameplay/physgun_state.hpp"
#include "src/bin/client/gameplay/weapon_input.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/net/client_send.hpp"
#include "src/protocol/messages.hpp"

namespace client::gameplay::physgun {
namespace {

namespace protocol = quarvel::protocol;
using engine::input::ButtonInput;
using engine::input::KeyCode;
using engine::input::MouseButton;
using protocol::ClientMessage;

// The hold ends locally at once, without waiting for an answer. Distance and rotation stay behind,
// but the next grab overwrites both.
void let_go(quarvel::network::NetworkClient& client, PhysgunState& state,
            const ClientMessage& message) {
  net::send_client_message(client, message);
  state.held_object.reset();
  state.rotating = false;
}

bool just_pressed(const ButtonInput<MouseButton>* mouse, MouseButton button) {
  return mouse && mouse->just_pressed(button);
}

}  // namespace

std::optional<GrabTarget> raycast_grab_target(engine::World& world, glm::vec3 origin,
                                              glm::vec3 direction) {
  // No distance limit is passed, so the default of infinity applies.
  auto pick = pick_object_on_ray(world, origin, direction);
  if (!pick) return std::nullopt;
  const auto* id = world.get<protocol::WorldObjectId>(pick->entity);
  const auto* transform = world.get<engine::GlobalTransform>(pick->entity);
  if (!id || !transform) return std::nullopt;
  return GrabTarget{*id, pick->distance, transform->to_transform().rotation};
}

void handle_physgun_input(engine::World& world) {
  if (!weapons::weapon_input_allowed(world)) return;
  quarvel::network::NetworkClient* client = net::connected_client(world);
  const auto view = main_view(world);
  if (!client || !view) return;
  const auto* mouse = world.get_resource<ButtonInput<MouseButton>>();
  const auto* keys = world.get_resource<ButtonInput<KeyCode>>();
  auto state = world.resource_mut<PhysgunState>();
  const bool middle_held = mouse && mouse->pressed(MouseButton::Middle);
  // Rotate mode needs both the middle button and a held object, and is worked out afresh on each
  // run that gets past the checks above. `let_go` also clears it, so a release later in this run
  // ends it at once.
  const bool rotating = middle_held && state.read().held_object.has_value();
  if (state.read().rotating != rotating) state->rotating = rotating;

  if (just_pressed(mouse, MouseButton::Left)) {
    if (state.read().held_object) {
      let_go(*client, *state, ClientMessage{ClientMessage::PhysgunRelease{}});
    } else if (auto target = raycast_grab_target(world, view->position, view->forward)) {
      state->held_object = target->id;
      // The grab takes over the object's present depth along the ray and its present rotation, so
      // it neither jumps nearer or farther nor snaps to another orientation when the updates
      // begin.
      state->distance = target->distance;
      state->target_rotation = target->rotation;
      net::send_client_message(
          *client, ClientMessage{ClientMessage::PhysgunGrab{target->id, target->distance}});
    }
  }
  // The hold is checked again after the left click, so E or a right click in the same frame as a
  // release sends no second message.
  if (keys && keys->just_pressed(KeyCode::KeyE) && state.read().held_object)
    let_go(*client, *state, ClientMessage{ClientMessage::PhysgunRelease{}});
  if (just_pressed(mouse, MouseButton::Right) && state.read().held_object)
    let_go(*client, *state, ClientMessage{ClientMessage::PhysgunFreeze{}});
}

void handle_physgun_rotation(engine::World& world) {
  // The motion is read before any check, so movement made outside rotate mode is used up and
  // cannot turn a later hold.
  glm::vec2 motion{0.0f};
  if (world.contains_resource<engine::Messages<engine::input::MouseMotion>>())
    for (const auto& m : world.read_messages<engine::input::MouseMotion>()) motion += m.delta;
  const auto& held = world.resource<PhysgunState>();
  if (!cursor_is_locked(world) || !held.rotating || !held.held_object) return;
  const auto view = main_view(world);
  if (!view || motion == glm::vec2(0.0f)) return;
  // Yaw turns about the world's up axis and pitch about the camera's right axis. Both multiply
  // from the left, so the object turns as seen by the player, not about its own axes. A motion of
  // 100 to the right gives -0.5 radians of yaw.
  const glm::quat yaw = glm::angleAxis(-kRotateSensitivity * motion.x, glm::vec3(0.0f, 1.0f, 0.0f));
  const glm::quat pitch = glm::angleAxis(-kRotateSensitivity * motion.y, view->right);
  // Normalizing each time keeps rounding errors from building up over many small turns.
  const glm::quat turned = glm::normalize(yaw * pitch * held.target_rotation);
  if (finite(turned)) world.resource_mut<PhysgunState>()->target_rotation = turned;
}

void handle_physgun_scroll(engine::World& world) {
  const bool active = cursor_is_locked(world) && physgun_holding_object(world);
  // Read even while nothing is held, so that turns made then never move a later hold.
  if (world.contains_resource<engine::Messages<engine::input::MouseWheel>>()) {
    for (const auto& wheel : world.read_messages<engine::input::MouseWheel>()) {
      if (!active) continue;
      auto state = world.resource_mut<PhysgunState>();
      // Each wheel event is clamped by itself, so turns beyond a bound are not saved up. With the
      // default bounds, one line up from 29.8 gives 30, and one line down after it gives 29.5.
      state->distance = std::clamp(state->distance + kWheelStep * wheel.y, state->min_distance,
                                   state->max_distance);
    }
  }
  if (!active) return;
  const auto* keys = world.get_resource<ButtonInput<KeyCode>>();
  // One step per press; holding the key down does not repeat it.
  if (keys && keys->just_pressed(KeyCode::KeyR)) {
    auto state = world.resource_mut<PhysgunState>();
    state->distance = std::min(state->distance + kKeyStep, state->max_distance);
  }
  if (keys && keys->just_pressed(KeyCode::KeyF)) {
    auto state = world.resource_mut<PhysgunState>();
    state->distance = std::max(state->distance - kKeyStep, state->min_distance);
  }
}

void send_physgun_updates(engine::World& world) {
  quarvel::network::NetworkClient* client = net::connected_client(world);
  const auto& state = world.resource<PhysgunState>();
  if (!client || !cursor_is_locked(world) || !state.held_object) return;
  const auto view = main_view(world);
  if (!view) return;
  // With the eye at (0, 1.7, 0), looking along -Z at distance 5, the target is (0, 1.7, -5). It
  // follows the view, so turning the camera swings the object around.
  const glm::vec3 target = view->position + state.distance * view->forward;
  // A broken view or rotation is not sent: the server would place the object nowhere.
  if (!finite(target) || !finite(state.target_rotation)) return;
  // Sent on every run while holding, changed or not, so a lost message is made good by the next
  // one.
  net::send_client_message(*client, ClientMessage{ClientMessage::PhysgunUpdate{
                                        to_wire(target), to_wire(state.target_rotation)}});
}

void update_crosshair_visibility(engine::World& world) {
  const auto* weapons = world.get_resource<weapons::WeaponState>();
  // Without a weapon state the crosshair stays visible.
  const bool camera = weapons && weapons->current == weapons::Weapon::Camera;
  const auto wanted =
      camera ? engine::render::Visibility::Hidden : engine::render::Visibility::Visible;
  for (auto [visibility] : world.query<engine::render::Visibility, engine::With<Crosshair>>())
    if (visibility.read() != wanted) *visibility = wanted;
}

}  // namespace client::gameplay::physgun
