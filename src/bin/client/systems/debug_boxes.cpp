/*
 * Spawns, moves and removes the entities that draw the bounds of server world objects. A
 * DebugBoundingBox ties a box to its object and keeps the bounds' centre; nothing is stored on the
 * object, so the spawning pass first gathers the targets of the existing boxes to see which
 * objects are covered. Size and centre are taken once, at the spawn, while the position pass reads
 * only the object's current transform. Spawns and despawns go through the world's Commands.
 */
#include "src/bin/client/systems/debug_boxes.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/render/components.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/shapes.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/color.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "src/bin/client/systems/debug_state.hpp"

namespace client::systems {
namespace {

using engine::Entity;
using engine::GlobalTransform;
using engine::Transform;
using engine::render::StandardMaterial;

struct Pose {
  glm::vec3 translation;
  glm::quat rotation;
};

// The object's world translation and rotation, its scale divided out.
Pose pose_of(const GlobalTransform& global) {
  const Transform transform = global.to_transform();
  return {transform.translation, transform.rotation};
}

StandardMaterial box_material() {
  StandardMaterial material;
  material.base_color = engine::ui::Color::srgba(0.0f, 1.0f, 0.0f, 0.5f).vec4();
  material.alpha_mode = engine::render::AlphaMode::blend();
  material.unlit = true;
  // Without a cull mode the faces turned away from the camera are drawn too, so the box still
  // shows from the inside.
  material.cull_mode.reset();
  return material;
}

void despawn_boxes(engine::World& world) {
  engine::Commands& commands = world.commands();
  for (auto [box] : world.query<Entity, engine::With<DebugBoundingBox>>()) commands.entity(box).despawn();
}

}  // namespace

void update_bounding_box_visuals(engine::World& world) {
  if (!world.resource<DebugState>().show_bounding_boxes) {
    despawn_boxes(world);
    return;
  }
  // The material is added on the first run with the boxes on; its handle stays in the system's
  // local storage and is shared by every box.
  auto& material = world.local<std::optional<engine::render::StandardMaterialHandle>>();
  if (!material)
    material = world.resource_mut<engine::render::Assets<StandardMaterial>>()->add(box_material());
  // A sorted list kept by the system: a warm frame allocates nothing.
  auto& boxed = world.local<std::vector<Entity>>();
  boxed.clear();
  for (auto [box] : world.query<const DebugBoundingBox>()) boxed.push_back(box.target);
  // The binary search below needs this order.
  std::ranges::sort(boxed);
  auto meshes = world.resource_mut<engine::render::Assets<engine::render::Mesh>>();
  engine::Commands& commands = world.commands();
  for (auto [object, global, bounds] :
       world.query<Entity, const GlobalTransform, engine::Opt<const net::WorldObjectAABB>,
                   engine::With<net::ServerWorldObject>>()) {
    if (std::ranges::binary_search(boxed, object)) continue;
    const net::WorldObjectAABB box = bounds ? *bounds : net::WorldObjectAABB{};
    // The cuboid is given only a size, so the centre is kept apart: bounds from (0, 0, 0) to (2,
    // 4, 2) give the offset (1, 2, 1) and the size (2, 4, 2).
    const glm::vec3 offset = (box.min + box.max) * 0.5f;
    const Pose pose = pose_of(global);
    // Only the place is set here; the object's rotation is written by update_debug_box_positions.
    commands.spawn(DebugBoundingBox{object, offset},
                   engine::render::Mesh3d{meshes->add(engine::render::cuboid(box.max - box.min))},
                   engine::render::MeshMaterial3d{*material},
                   Transform::from_translation(pose.translation + pose.rotation * offset));
  }
}

void update_debug_box_positions(engine::World& world) {
  if (!world.resource<DebugState>().show_bounding_boxes) return;
  for (auto [transform, box] : world.query<Transform, const DebugBoundingBox>()) {
    const auto* global = world.get<GlobalTransform>(box.target);
    // A box whose object is gone stays where it is until cleanup_orphaned_debug_boxes takes it.
    if (!global || !world.has<net::ServerWorldObject>(box.target)) continue;
    const Pose pose = pose_of(*global);
    const glm::vec3 translation = pose.translation + pose.rotation * box.offset;
    if (transform.read().translation != translation || transform.read().rotation != pose.rotation) {
      transform->translation = translation;
      transform->rotation = pose.rotation;
    }
  }
}

void cleanup_orphaned_debug_boxes(engine::World& world) {
  engine::Commands& commands = world.commands();
  for (auto [box, debug] : world.query<Entity, const DebugBoundingBox>())
    if (!world.has<net::ServerWorldObject>(debug.target)) commands.entity(box).despawn();
}

}  // namespace client::systems
