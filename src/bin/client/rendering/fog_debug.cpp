/*
 * Shows living fog particles as translucent spheres while the bounding-box debug view is on. The
 * setup makes one shared mesh and material, and the update needs both before it can draw. The
 * spheres are not tracked from frame to frame: each update removes the old ones and spawns new
 * ones from the current particles, so they follow births, deaths and movement.
 */
#include "src/bin/client/rendering/fog_debug.hpp"

#include <vector>

#include "engine/render/components.hpp"
#include "engine/render/shapes.hpp"
#include "engine/render/visibility.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/color.hpp"
#include "src/bin/client/rendering/fog_machine_fog.hpp"
#include "src/bin/client/rendering/fog_particles.hpp"
#include "src/bin/client/systems/debug_state.hpp"

namespace client::rendering::fog_machine {

void setup_fog_debug_material(engine::World& world) {
  auto debug = world.resource_mut<FogParticleDebugMaterial>();
  // The material and the mesh are tested separately, so a repeated setup keeps the handles it
  // already has.
  if (!debug->material) {
    engine::render::StandardMaterial material;
    material.base_color = engine::ui::Color::srgba(0.8f, 0.85f, 0.9f, 0.4f).vec4();
    material.alpha_mode = engine::render::AlphaMode::blend();
    material.unlit = true;
    debug->material =
        world.resource_mut<engine::render::Assets<engine::render::StandardMaterial>>()->add(
            material);
  }
  if (!debug->mesh) {
    debug->mesh = world.resource_mut<engine::render::Assets<engine::render::Mesh>>()->add(
        engine::render::icosphere(0.05f, 1));
  }
}

void update_fog_particle_debug_visuals(engine::World& world) {
  const auto* state = world.get_resource<systems::DebugState>();
  const bool show = state && state->show_bounding_boxes;
  const auto& debug = world.resource<FogParticleDebugMaterial>();
  if (show && (!debug.material || !debug.mesh)) return;
  // Runs before the test of the switch, so the last spheres also go when the view is turned off.
  for (auto [sphere] : world.query<engine::Entity, engine::With<FogParticleDebugMesh>>())
    world.commands().entity(sphere).despawn();
  if (!show) return;
  for (auto [system, volume] : world.query<const FogParticleSystem, const GroundFogVolume>()) {
    // Fog whose machine is gone is cleaned up this frame: no spheres for it.
    if (!world.has<FogMachineFog>(volume.machine)) continue;
    for (const FogParticle& particle : system.particles) {
      if (!particle.alive()) continue;
      engine::Transform transform = engine::Transform::from_translation(particle.position);
      // The mesh has a radius of 0.05, so the sphere's radius is a tenth of the particle's size:
      // size 0.5 gives 0.05.
      transform.scale = glm::vec3(2.0f * particle.size);
      world.commands().spawn(FogParticleDebugMesh{volume.machine},
                             engine::render::Mesh3d{*debug.mesh},
                             engine::render::MeshMaterial3d{*debug.material}, transform,
                             engine::render::Visibility::Inherited);
    }
  }
}

}  // namespace client::rendering::fog_machine
