/*
 * Reports the local player's state and the window's focus to the server. Both senders do nothing
 * until the server has given a player id and a client is connected. The player's state goes out on
 * every call, while focus is compared with `WindowFocusState` and sent only the first time and on
 * a change.
 */
#include "src/bin/client/net/state_senders.hpp"

#include "engine/log/log.hpp"
#include "engine/physics/components.hpp"
#include "engine/transform/transform.hpp"
#include "engine/transform/yaw_pitch_roll.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/gameplay/urination_state.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/net/client_send.hpp"
#include "src/bin/client/state.hpp"
#include "src/protocol/ids.hpp"

namespace client::net {
namespace {

namespace protocol = quarvel::protocol;
using protocol::ClientMessage;

constexpr std::string_view kLog = "client::net::client";

protocol::Vec3 to_wire(glm::vec3 v) {
  return {v.x, v.y, v.z};
}

}  // namespace

void send_player_position(engine::World& world) {
  const auto& state = world.resource<ClientState>();
  if (!state.local_player_id) return;
  auto player =
      world
          .query<const engine::Transform, engine::Opt<const engine::physics::LinearVelocity>,
                 engine::With<protocol::LocalPlayer>>()
          .single();
  // Without a single matching local player there is nothing to report, and the call ends before
  // the connection is looked up.
  if (!player) return;
  quarvel::network::NetworkClient* client = connected_client(world);
  if (!client) return;
  const auto& [transform, velocity] = *player;

  protocol::PlayerState out;
  out.id = *state.local_player_id;
  out.position = to_wire(transform.translation);
  out.velocity = to_wire(velocity ? velocity->value : glm::vec3(0.0f));
  // The view angles come from the camera, not from the player's own transform. Without a single
  // main camera they keep the message's defaults.
  if (auto camera = world.query<const engine::Transform, engine::With<MainCamera>>().single()) {
    engine::YawPitchRoll angles = engine::yaw_pitch_roll(std::get<0>(*camera).rotation);
    out.yaw = angles.yaw;
    out.look_pitch = angles.pitch;
  }
  out.grounded = true;
  out.crouching = false;
  const auto* urination = world.get_resource<gameplay::urine::UrinationState>();
  out.is_urinating = urination && urination->is_urinating;
  if (const auto* weapons = world.get_resource<gameplay::weapons::WeaponState>()) {
    // The cast goes by number, so both enumerations must give each weapon the same value; a weapon
    // added to one needs its match in the other.
    out.equipped_weapon = static_cast<protocol::EquippedWeapon>(weapons->current);
  }
  send_client_message(*client, ClientMessage{ClientMessage::PlayerStateUpdate{out}});
}

void send_focus_state(engine::World& world) {
  if (!world.resource<ClientState>().local_player_id) return;
  quarvel::network::NetworkClient* client = connected_client(world);
  // Returning before the state is recorded means that a change made while disconnected is still
  // sent once a client is there.
  if (!client) return;
  // The window's focus itself, not its focus messages: those live two frames, and at high frame
  // rates more than two frames pass between fixed steps.
  const auto* window = world.get_resource<engine::window::Window>();
  // With no window resource the player counts as focused.
  const bool focused = !window || window->focused;
  const WindowFocusState& last = world.resource<WindowFocusState>();
  if (last.initial_sent && last.focused == focused) return;
  // Must be read before the writes below, because `last` refers to the same resource and would
  // then show the new values.
  const bool initial = !last.initial_sent;
  auto sent = world.resource_mut<WindowFocusState>();
  sent->focused = focused;
  sent->initial_sent = true;
  send_client_message(*client, ClientMessage{ClientMessage::FocusState{focused}});
  if (!initial)
    engine::log::info(kLog, "Window focus changed: {}", focused ? "focused" : "unfocused");
}

}  // namespace client::net
