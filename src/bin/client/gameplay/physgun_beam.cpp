/*
 * Draws the beam between the camera and the held object with a single reusable entity. On each run
 * `update_physgun_beam` reads the view, `PhysgunState` and the object's world position, and
 * `beam_transform` turns the two ends into a stretched and rotated cylinder. The first valid hold
 * spawns the entity through the command buffer; later runs only move, show or hide it.
 */
#include "src/bin/client/gameplay/physgun_beam.hpp"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/assets/assets.hpp"
#include "engine/ecs/name.hpp"
#include "engine/render/components.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/shapes.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/color.hpp"
#include "src/bin/client/gameplay/object_pick.hpp"
#include "src/bin/client/gameplay/physgun_state.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/state.hpp"

namespace client::gameplay::physgun {
namespace {

using engine::render::Visibility;

// The shortest turn of +Y onto the unit vector `to`.
glm::quat turn_up_onto(glm::vec3 to) {
  // The dot product of +Y and `to`. Close to -1 the cross product vanishes and leaves no axis to
  // turn about, so that case is answered separately.
  const float cosine = to.y;
  if (cosine < -0.999999f) return glm::quat(0.0f, 1.0f, 0.0f, 0.0f);  // half a turn about X
  const glm::vec3 axis = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), to);
  // The scalar 1 + cosine with the cross product, once normalized, is the turn by the full angle
  // without any trigonometry. For `to` = +X it is (1, 0, 0, -1) before normalizing, a turn of -90
  // degrees about Z.
  return glm::normalize(glm::quat(1.0f + cosine, axis.x, axis.y, axis.z));
}

void hide_beams(engine::World& world) {
  for (auto [visibility] : world.query<Visibility, engine::With<PhysgunBeam>>())
    if (visibility.read() != Visibility::Hidden) *visibility = Visibility::Hidden;
}

void spawn_beam(engine::World& world, const engine::Transform& transform) {
  auto meshes = world.resource_mut<engine::assets::Assets<engine::render::Mesh>>();
  auto materials = world.resource_mut<engine::assets::Assets<engine::render::StandardMaterial>>();
  engine::render::StandardMaterial material;
  material.base_color = engine::ui::Color::srgba(0.2f, 0.5f, 1.0f, 0.8f).vec4();
  material.emissive = glm::vec4(0.5f, 1.0f, 2.0f, 1.0f);
  material.unlit = true;
  // Blending is what makes the base colour's alpha of 0.8 count.
  material.alpha_mode = engine::render::AlphaMode::blend();
  // The mesh has radius 1 and height 1, so the transform's scale directly gives the beam's radius
  // and length. The world matrix is filled in here as well, so the beam is in place before the
  // next propagation.
  world.commands().spawn(
      engine::Name{"Physgun Beam"}, PhysgunBeam{},
      engine::render::Mesh3d{meshes->add(engine::render::cylinder(1.0f, 1.0f, 32))},
      engine::render::MeshMaterial3d{materials->add(std::move(material))}, transform,
      engine::GlobalTransform{transform.to_matrix()}, Visibility::Visible);
}

}  // namespace

std::optional<engine::Transform> beam_transform(glm::vec3 start, glm::vec3 end) {
  if (!finite(start) || !finite(end)) return std::nullopt;
  const float length = glm::distance(start, end);
  // Finite ends can still overflow: points 1e30 apart have a squared distance beyond the range of
  // a float.
  if (!std::isfinite(length)) return std::nullopt;
  engine::Transform transform;
  // The cylinder is centred on its origin, so it sits at the midpoint. From (0, 0, 0) to (0, 4, 0)
  // it goes to (0, 2, 0), unrotated, with scale (0.02, 4, 0.02).
  transform.translation = (start + end) * 0.5f;
  // Equal ends have no direction, and dividing by their length would give NaN.
  if (length > 0.0f) transform.rotation = turn_up_onto((end - start) / length);
  transform.scale = glm::vec3(kBeamRadius, length, kBeamRadius);
  return transform;
}

void update_physgun_beam(engine::World& world) {
  const auto view = main_view(world);
  const auto& held = world.resource<PhysgunState>().held_object;
  if (!weapons::is_physgun_equipped(world) || !view || !held) {
    hide_beams(world);
    return;
  }
  const auto& objects = world.resource<ClientState>().world_objects;
  const auto object = objects.find(*held);
  if (object == objects.end()) return;
  const auto* target = world.get<engine::GlobalTransform>(object->second);
  if (!target) return;
  // Starting a little ahead of the eye keeps the near end of the beam out of the camera itself.
  const glm::vec3 start = view->position + kBeamStart * view->forward;
  const auto transform = beam_transform(start, target->translation());
  if (!transform) {
    hide_beams(world);
    return;
  }
  auto beam = world.query<engine::Transform, Visibility, engine::With<PhysgunBeam>>();
  // The entities are counted first because none, one and several are treated differently: none
  // spawns a beam, one is updated, and several are left untouched.
  std::size_t beams = 0;
  for ([[maybe_unused]] auto item : beam) ++beams;
  if (beams == 0) {
    spawn_beam(world, *transform);
    return;
  }
  if (beams != 1) return;
  for (auto [placed, visibility] : beam) {
    // Writes only on a difference, so a still beam is not written to each frame.
    if (placed.read() != *transform) *placed = *transform;
    if (visibility.read() != Visibility::Visible) *visibility = Visibility::Visible;
  }
}

}  // namespace client::gameplay::physgun
