/*
 * Turns one frame of keys and clicks into toolgun actions. handle_toolgun_input checks that the
 * tool may act, gathers the view, the connection and the shared resources into a Toolgun, and
 * calls its methods. These pick objects along the view ray and send requests to the server; the
 * objects themselves are not changed here. The mode and a half-made weld live in WeaponState and
 * last between frames, while removed objects go into RemoverUndoHistory, from which undo spawns
 * them again.
 */
#include "src/bin/client/gameplay/toolgun.hpp"

#include <algorithm>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include "engine/app/time.hpp"
#include "engine/log/log.hpp"
#include "engine/transform/transform.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/conditions.hpp"
#include "src/bin/client/gameplay/object_pick.hpp"
#include "src/bin/client/gameplay/toasts.hpp"
#include "src/bin/client/gameplay/toolgun_info.hpp"
#include "src/bin/client/gameplay/weapon_input.hpp"
#include "src/bin/client/gameplay/weapon_sounds.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/net/client_send.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu_state.hpp"
#include "src/protocol/debug_format.hpp"
#include "src/protocol/messages.hpp"

namespace client::gameplay::weapons {
namespace {

namespace protocol = quarvel::protocol;
using engine::input::ButtonInput;
using engine::input::KeyCode;
using engine::input::MouseButton;
using protocol::ClientMessage;

constexpr std::string_view kLog = "client::gameplay::weapons";
constexpr float kUndoVolume = 0.15f;
constexpr float kRemoveVolume = 0.02f;
constexpr float kWeldVolume = 0.02f;

ToolgunMode next_mode(ToolgunMode mode) {
  // Wraps round after four modes, from value 3 back to 0. The 4 has to follow the number of modes
  // in the enum.
  return static_cast<ToolgunMode>((static_cast<int>(mode) + 1) % 4);
}

// What one frame of input works with.
struct Toolgun {
  // The references tie this object to the call that builds it; it must not be kept beyond that
  // frame.
  engine::World& world;
  WeaponState& state;
  quarvel::network::NetworkClient& client;
  glm::vec3 origin;
  glm::vec3 forward;
  glm::vec3 right;
  float now;

  // Falls back to default fonts when the resource is absent, so the message is still shown.
  void toast(std::string text) {
    const auto* fonts = world.get_resource<ui::hud::UiFonts>();
    spawn_toast(world.commands(), fonts ? *fonts : ui::hud::UiFonts{}, std::move(text),
                toast_count(world), now);
  }
  // The caller names a member of ToolgunSounds, which is looked up only if that resource exists;
  // otherwise the action is silent.
  void play(engine::audio::SampleHandle ToolgunSounds::*sound, float volume) {
    if (const auto* sounds = world.get_resource<ToolgunSounds>())
      play_weapon_sound(world.commands(), sounds->*sound, volume);
  }
  void send(const ClientMessage& message) { net::send_client_message(client, message); }
  // Sends a spawn unless a number in it is not finite.
  bool send_spawn(const protocol::WorldObjectType& type, glm::vec3 position, glm::quat rotation) {
    if (!finite(position) || !finite(rotation)) {
      engine::log::warn(kLog, "Toolgun spawn not sent: its place is not a finite number");
      return false;
    }
    send(ClientMessage{ClientMessage::SpawnObject{type, to_wire(position), to_wire(rotation)}});
    return true;
  }
  void change_mode(ToolgunMode mode) {
    state.toolgun_mode = mode;
    // A first object picked before the change is dropped, so coming back to Weld starts with a
    // fresh pick.
    state.weld_first.reset();
    engine::log::info(kLog, "Toolgun mode changed to {}", toolgun_mode_name(mode));
  }

  void undo(RemoverUndoHistory& history) {
    if (history.entries.empty()) return;
    // The newest removal is undone first. It leaves the history before the send, so an entry whose
    // place is not finite is discarded and cannot block the older ones.
    RemovedObject entry = std::move(history.entries.front());
    history.entries.pop_front();
    if (!send_spawn(entry.object_type, entry.position, entry.rotation)) return;
    play(&ToolgunSounds::select_sound, kUndoVolume);
    toast("Undone: " + std::string(toast_name(entry.object_type)));
    engine::log::info(kLog, "Undid deletion of {}", entry.object_type);
  }

  void left_click(RemoverUndoHistory& history) {
    switch (state.toolgun_mode) {
      case ToolgunMode::Spawner: {
        if (!state.spawn_selection) return;
        const float d = aim_distance(world, origin, forward);
        // Half a unit short of what is aimed at, but at least 1 from the eye: a distance of 6
        // gives 5.5, while 1.2 gives 1 and not 0.7.
        const glm::vec3 position = origin + forward * std::max(d - 0.5f, 1.0f);
        if (send_spawn(*state.spawn_selection, position, glm::quat(1, 0, 0, 0)))
          engine::log::info(kLog, "Toolgun spawned {} at {}", *state.spawn_selection,
                            protocol::debug_text(to_wire(position)));
        return;
      }
      case ToolgunMode::Remover: {
        auto aimed = find_aimed_object(world, origin, forward);
        if (!aimed) return;
        // The type and place are copied now, as they cannot be read from the object once it is
        // gone.
        remember_removal(history, {aimed->object_type, aimed->position, aimed->rotation});
        send(ClientMessage{ClientMessage::RemoveObject{aimed->id}});
        play(&ToolgunSounds::moveselect_sound, kRemoveVolume);
        toast("Removed: " + std::string(toast_name(aimed->object_type)));
        engine::log::info(kLog, "Toolgun removed {} ({})", aimed->id, aimed->object_type);
        return;
      }
      case ToolgunMode::Poster: {
        if (state.poster_url.empty()) return;
        const float d = aim_distance(world, origin, forward);
        // Keeps the poster 0.1 off the surface, so 3 gives 2.9, and never nearer to the eye than
        // 0.5.
        const glm::vec3 position = origin + forward * std::max(d - 0.1f, 0.5f);
        const protocol::WorldObjectType poster{protocol::WorldObjectType::Poster{state.poster_url}};
        if (!send_spawn(poster, position, poster_rotation(forward, right))) return;
        toast("Placed poster");
        engine::log::info(kLog, "Toolgun placed poster at {}",
                          protocol::debug_text(to_wire(position)));
        return;
      }
      case ToolgunMode::Weld:
        weld_click();
        return;
    }
  }

  // Welding takes two clicks, with weld_first carrying the first object between them. Hitting A
  // and then B sends the pair; hitting A twice, or A and then nothing, clears the choice without
  // sending. A miss with nothing chosen does nothing.
  void weld_click() {
    auto aimed = find_aimed_object(world, origin, forward);
    if (!aimed) {
      if (state.weld_first) {
        state.weld_first.reset();
        toast("Weld cancelled");
      }
    } else if (!state.weld_first) {
      state.weld_first = aimed->id;
      toast("Select second object to weld");
      engine::log::info(kLog, "Weld tool: selected first object {}", aimed->id);
    } else if (*state.weld_first == aimed->id) {
      toast("Select a different object");
      state.weld_first.reset();
    } else {
      send(ClientMessage{ClientMessage::WeldObjects{*state.weld_first, aimed->id}});
      play(&ToolgunSounds::denyselect_sound, kWeldVolume);
      toast("Welded objects");
      engine::log::info(kLog, "Created weld between {} and {}", *state.weld_first, aimed->id);
      state.weld_first.reset();
    }
  }

  void right_click() {
    // Right clicks step through the modes until Weld is reached, where the button removes welds
    // instead; from there the R key moves on.
    if (state.toolgun_mode != ToolgunMode::Weld) {
      change_mode(next_mode(state.toolgun_mode));
      return;
    }
    if (auto aimed = find_aimed_object(world, origin, forward)) {
      send(ClientMessage{ClientMessage::RemoveWelds{aimed->id}});
      toast("Removing welds...");
      engine::log::info(kLog, "Requested removal of all welds from {}", aimed->id);
    }
    // Cleared on a miss too, so a right click in Weld mode also drops a half-made weld.
    state.weld_first.reset();
  }
};

}  // namespace

void remember_removal(RemoverUndoHistory& history, RemovedObject removed) {
  history.entries.push_front(std::move(removed));
  // A max_entries of 0 still keeps one, so the removal just added can be undone; values above
  // kUndoLimit are cut to it.
  const std::size_t limit = std::clamp<std::size_t>(history.max_entries, 1, kUndoLimit);
  while (history.entries.size() > limit) history.entries.pop_back();
}

float aim_distance(engine::World& world, glm::vec3 origin, glm::vec3 direction) {
  // The result is the nearest of three: the aim range, an object on the ray and the ground plane
  // at y = 0. The direction must have unit length for the ground figure to be a distance.
  float best = kAimRange;
  if (auto pick = pick_object_on_ray(world, origin, direction, kAimRange))
    best = std::min(best, pick->distance);
  // Rays that are level or rise are left out, which also keeps the division away from zero.
  if (direction.y < -0.01f) {
    // From a height of 2 with direction.y = -0.5 the ground is 4 away. An origin below the plane
    // gives a negative value, which is ignored.
    const float ground = -origin.y / direction.y;
    if (ground > 0.0f && ground < best) return ground;
  }
  return best;
}

std::optional<AimedObject> find_aimed_object(engine::World& world, glm::vec3 origin,
                                             glm::vec3 direction) {
  auto pick = pick_object_on_ray(world, origin, direction, kAimRange);
  if (!pick) return std::nullopt;
  const auto* type = world.get<protocol::WorldObjectType>(pick->entity);
  const auto* id = world.get<protocol::WorldObjectId>(pick->entity);
  const auto* transform = world.get<engine::GlobalTransform>(pick->entity);
  // An object lacking its type, id or transform counts as no hit, since callers need all of them.
  if (!type || !id || !transform) return std::nullopt;
  const engine::Transform placed = transform->to_transform();
  return AimedObject{*type, *id, placed.translation, placed.rotation};
}

// Builds a rotation whose +Z points back at the viewer. Looking along -Z, back is +Z, x is +X and
// y is +Y, so the poster is not turned at all. The forward vector must have unit length.
glm::quat poster_rotation(glm::vec3 forward, glm::vec3 right) {
  const glm::vec3 back = -forward;
  glm::vec3 x = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), back);
  // Straight up or down the cross product vanishes: the view's right is level all the same.
  x = glm::length(x) > 1e-4f ? glm::normalize(x) : glm::normalize(right);
  const glm::vec3 y = glm::cross(back, x);
  return glm::normalize(glm::quat_cast(glm::mat3(x, y, back)));
}

void handle_toolgun_input(engine::World& world) {
  if (!weapon_input_allowed(world) || ui::spawnmenu::spawn_menu_open(world)) return;
  if (world.resource<WeaponState>().current != Weapon::Toolgun) return;
  quarvel::network::NetworkClient* client = net::connected_client(world);
  const auto view = main_view(world);
  // Without a connection or a view even mode changes are ignored.
  if (!client || !view) return;
  const auto* keys = world.get_resource<ButtonInput<KeyCode>>();
  const auto* mouse = world.get_resource<ButtonInput<MouseButton>>();
  // A missing input resource reads as nothing pressed.
  auto just = [&](auto* input, auto button) { return input && input->just_pressed(button); };

  auto state = world.resource_mut<WeaponState>();
  auto history = world.resource_mut<RemoverUndoHistory>();
  Toolgun gun{world,
              *state,
              *client,
              view->position,
              view->forward,
              view->right,
              static_cast<float>(world.resource<engine::Time>().elapsed_seconds())};
  // The test by just comes first because it also guards keys against null before any_pressed. Undo
  // works in each mode.
  if (just(keys, KeyCode::KeyZ) && keys->any_pressed({KeyCode::ControlLeft, KeyCode::ControlRight}))
    gun.undo(*history);
  // The checks are independent, so several can act in one frame, in this order: a left click still
  // uses the mode that a right click or R then changes.
  if (just(mouse, MouseButton::Left)) gun.left_click(*history);
  if (just(mouse, MouseButton::Right)) gun.right_click();
  if (just(keys, KeyCode::KeyR)) gun.change_mode(next_mode(gun.state.toolgun_mode));
}

}  // namespace client::gameplay::weapons
