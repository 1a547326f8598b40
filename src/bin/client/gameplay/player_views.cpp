/*
 * Turns player models and places name labels from the current state of the world. The local model
 * takes its yaw from the main camera and remote models from PlayerYaw, and both go through
 * turn_models. Labels are projected from world space to window coordinates each time. Placing and
 * cleaning up labels share is_player, so a label whose player is gone is hidden by one and
 * despawned by the other.
 */
#include "src/bin/client/gameplay/player_views.hpp"

#include <glm/gtc/constants.hpp>

#include "engine/render/camera.hpp"
#include "engine/render/projection.hpp"
#include "engine/render/visibility.hpp"
#include "engine/transform/transform.hpp"
#include "engine/transform/yaw_pitch_roll.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/gameplay/player.hpp"
#include "src/protocol/ids.hpp"

namespace client::gameplay::player {
namespace {

namespace protocol = quarvel::protocol;
using engine::render::Visibility;

// Models are made facing +Z; a player looking along its yaw is seen from behind by its camera.
glm::quat model_facing(float yaw) {
  // At yaw 0 the camera looks along -Z, so the half turn brings the model's +Z front round to -Z.
  return glm::angleAxis(yaw + glm::pi<float>(), glm::vec3(0.0f, 1.0f, 0.0f));
}

void turn_models(engine::World& world, const engine::Children& children, float yaw) {
  for (engine::Entity child : children) {
    // A player can have children that are not its model; those keep their own rotation.
    if (!world.has<PlayerModelMarker>(child)) continue;
    if (auto transform = world.get_mut<engine::Transform>(child)) {
      engine::Transform turned = transform.read();
      turned.rotation = model_facing(yaw);
      transform.set_if_neq(turned);
    }
  }
}

// A label's entity handle can outlive its player, so being alive is checked before the components.
bool is_player(const engine::World& world, engine::Entity entity) {
  return world.is_alive(entity) &&
         (world.has<protocol::LocalPlayer>(entity) || world.has<protocol::RemotePlayer>(entity));
}

}  // namespace

void sync_player_model_rotation(engine::World& world) {
  auto camera = world.query<const engine::Transform, engine::With<MainCamera>>().single();
  auto player = world.query<const engine::Children, engine::With<protocol::LocalPlayer>>().single();
  if (!camera || !player) return;
  // The camera's pitch is dropped, so the body stays upright when the player looks up or down.
  const float yaw = engine::yaw_pitch_roll(std::get<0>(*camera).rotation).yaw;
  turn_models(world, std::get<0>(*player), yaw);
}

void sync_remote_player_model_rotation(engine::World& world) {
  for (auto [yaw, children] : world.query<const PlayerYaw, const engine::Children,
                                          engine::With<protocol::RemotePlayer>>()) {
    turn_models(world, children, yaw.value);
  }
}

void update_nametags(engine::World& world) {
  auto camera = world
                    .query<const engine::render::Camera3d, const engine::GlobalTransform,
                           engine::With<MainCamera>>()
                    .single();
  const auto* window = world.get_resource<engine::window::Window>();
  if (!camera || !window) return;
  const auto& [lens, view] = *camera;
  const glm::vec2 screen{window->width(), window->height()};
  const glm::vec3 eye = view.translation();
  // The matrix's third column is the camera's +Z axis and the view runs along -Z; normalizing
  // takes out scale.
  const glm::vec3 forward = -glm::normalize(glm::vec3(view.matrix[2]));

  for (auto [tag, node, computed, visibility] :
       world.query<const Nametag, engine::ui::Node, const engine::ui::ComputedNode, Visibility>()) {
    const engine::GlobalTransform* player = world.get<engine::GlobalTransform>(tag.player);
    if (!is_player(world, tag.player) || !player) {
      visibility.set_if_neq(Visibility::Hidden);
      continue;
    }
    const glm::vec3 anchor = player->translation() + glm::vec3(0.0f, kNametagHeight, 0.0f);
    std::optional<glm::vec2> at;
    // A point behind the eye could otherwise project to a place inside the window.
    if (glm::dot(forward, anchor - eye) >= 0.0f) {
      at = engine::render::world_to_viewport(lens.projection, view.matrix, screen, anchor);
    }
    // The test is on the anchor point, so a label near an edge may stick out partly.
    if (!at || at->x < 0.0f || at->x > screen.x || at->y < 0.0f || at->y > screen.y) {
      visibility.set_if_neq(Visibility::Hidden);
      continue;
    }
    visibility.set_if_neq(Visibility::Visible);
    engine::ui::Node placed = node.read();
    // Centres the label on the point: an anchor at x = 500 with a label 80 wide gives left = 460.
    placed.left = engine::ui::px(at->x - computed.size.x / 2.0f);
    placed.top = engine::ui::px(at->y - computed.size.y / 2.0f);
    node.set_if_neq(placed);
  }
}

void cleanup_orphaned_nametags(engine::World& world) {
  for (auto [entity, tag] : world.query<engine::Entity, const Nametag>()) {
    if (!is_player(world, tag.player)) world.commands().entity(entity).despawn_recursive();
  }
}

}  // namespace client::gameplay::player
