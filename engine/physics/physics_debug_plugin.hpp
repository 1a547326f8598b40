#pragma once
// Debug drawing of the physics world: every collider outlined through the renderer's gizmos, in
// a group of its own that a debug view switches on and off through the gizmo configuration store.

namespace engine {
class App;
class World;
}  // namespace engine

namespace engine::physics {

// The gizmo group of the physics outlines; registered enabled.
struct PhysicsGizmos {};

// Add after `PhysicsPlugin` and the renderer's plugins.
struct PhysicsDebugPlugin {
  void build(App& app) const;
};

// System: adds the outlines of this frame while the group is enabled.
void draw_physics_gizmos(World& world);

}  // namespace engine::physics
