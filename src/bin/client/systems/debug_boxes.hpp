#pragma once
// The world objects' debug boxes: while the boxes are switched on, a translucent green box
// shows the stored bounds of every world object and follows it.

#include <glm/vec3.hpp>

#include "engine/ecs/entity.hpp"
#include "engine/ecs/world.hpp"

namespace client::systems {

struct DebugBoundingBox {
  engine::Entity target;
  glm::vec3 offset{0.0f};  // the bounds' centre in the object's own frame
};

// Spawns a box for every object that has none, or removes every box when switched off.
void update_bounding_box_visuals(engine::World& world);
// Places each box on its object: the bounds' centre turned with the object, and its rotation.
void update_debug_box_positions(engine::World& world);
// Despawns boxes whose object is gone, whatever the switches.
void cleanup_orphaned_debug_boxes(engine::World& world);

}  // namespace client::systems
