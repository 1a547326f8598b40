/*
 * Draws the collider outlines through a gizmo group of their own, which the plugin registers
 * before adding the system that looks it up.
 */
#include "engine/physics/physics_debug_plugin.hpp"

#include "engine/app/app.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/render/gizmos.hpp"
#include "engine/render/render_assets_plugin.hpp"

namespace engine::physics {

void PhysicsDebugPlugin::build(App& app) const {
  // The gizmo resources come with the renderer's asset plugin.
  if (!app.world().contains_resource<render::GizmoConfigStore>()) {
    app.add_plugins(render::RenderAssetsPlugin{});
  }
  app.world().resource_mut<render::GizmoConfigStore>()->register_group<PhysicsGizmos>();
  app.add_systems(Update, system<draw_physics_gizmos>());
}

void draw_physics_gizmos(World& world) {
  // The group must be registered by now, since the result of `find` is used directly. Asking first
  // spares collecting the lines while the group is off.
  if (!world.resource<render::GizmoConfigStore>()
           .find(engine::detail::type_id<PhysicsGizmos>())
           ->enabled) {
    return;
  }
  const auto* physics = world.get_resource<PhysicsWorld>();
  if (!physics) return;
  auto& lines = world.resource_mut<render::Gizmos>()->group<PhysicsGizmos>();
  for (const DebugLine& line : physics->debug_lines()) lines.line(line.start, line.end, line.color);
}

}  // namespace engine::physics
