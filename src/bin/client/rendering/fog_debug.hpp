#pragma once
// The fog particles as small translucent spheres while the bounding-box debug switch is on,
// rebuilt every frame from where the particles are.

#include <optional>

#include "engine/ecs/entity.hpp"
#include "engine/ecs/world.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"

namespace client::rendering::fog_machine {

// Resource: the spheres' material and mesh; none until start-up made them.
struct FogParticleDebugMaterial {
  std::optional<engine::render::StandardMaterialHandle> material;
  std::optional<engine::render::MeshHandle> mesh;
};

// On a debug sphere: the machine whose particle it shows.
struct FogParticleDebugMesh {
  engine::Entity machine;
};

// Start-up: makes the material and the sphere mesh once.
void setup_fog_debug_material(engine::World& world);
// Every frame: one sphere per live particle while the switch is on, none while it is off.
void update_fog_particle_debug_visuals(engine::World& world);

}  // namespace client::rendering::fog_machine
