/*
 * Writes the enabled flag of the physics gizmo group, first as off and later from the debug state,
 * and does nothing when the gizmo store is absent.
 */
#include "src/bin/client/systems/debug_gizmos.hpp"

#include "engine/physics/physics_debug_plugin.hpp"
#include "engine/render/gizmos.hpp"
#include "src/bin/client/systems/debug_state.hpp"

namespace client::systems {

void init_physics_debug_gizmos(engine::World& world) {
  if (auto store = world.get_resource_mut<engine::render::GizmoConfigStore>())
    store->config<engine::physics::PhysicsGizmos>().enabled = false;
}

void update_physics_debug_gizmos(engine::World& world) {
  // Between changes of the state the flag is left as it stands.
  if (!world.is_resource_changed<DebugState>()) return;
  const bool enabled = world.resource<DebugState>().show_physics_gizmos;
  if (auto store = world.get_resource_mut<engine::render::GizmoConfigStore>())
    store->config<engine::physics::PhysicsGizmos>().enabled = enabled;
}

}  // namespace client::systems
