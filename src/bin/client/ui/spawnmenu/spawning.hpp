#pragma once
// What a click in the item grid does: a left click asks the server to spawn the item where the
// player looks; a right click opens a small menu at the pointer with "Spawn" (the same request)
// and "Spawn with Toolgun" (the item becomes the tool gun's spawn selection).

#include <cstddef>
#include <cstdint>
#include <optional>

#include <glm/vec3.hpp>

#include "engine/ecs/world.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/transform/transform.hpp"
#include "src/bin/client/systems/asset_manager.hpp"
#include "src/protocol/world_object_records.hpp"

namespace client::ui::spawnmenu {

enum class ContextMenuAction : std::uint8_t { Spawn, SpawnWithToolgun };

struct ContextMenuOption {
  std::size_t item_index = 0;
  ContextMenuAction action = ContextMenuAction::Spawn;
};

// The aim ray's reach.
inline constexpr float kSpawnReach = 1000.0f;

// How far along the hit surface's normal an object of `type` is placed: about half its height.
float spawn_offset(const quarvel::protocol::WorldObjectType& type,
                   const systems::ClientAssetManager* manager);
// Where the camera looks, on the first surface within reach (lifted off it by the offset), or at
// the reach along the view; the local player's own collider never stops the ray.
glm::vec3 aimed_spawn_position(const engine::GlobalTransform& camera,
                               const engine::physics::PhysicsWorld& physics,
                               std::optional<engine::Entity> local_player,
                               const quarvel::protocol::WorldObjectType& type,
                               const systems::ClientAssetManager* manager);

// Hover and press of the item buttons: a left press spawns, a right press opens the context
// menu.
void handle_spawn_item_buttons(engine::World& world);
// Shows the context menu at its point, moved back inside the window where it would reach past
// an edge, with its two options (built again for another item), or hides it.
void update_context_menu(engine::World& world);
// A pressed option spawns the item or hands it to the tool gun, and closes the menu.
void handle_context_menu_options(engine::World& world);
// A left click away from the options closes the context menu.
void close_context_menu_on_click(engine::World& world);

}  // namespace client::ui::spawnmenu
