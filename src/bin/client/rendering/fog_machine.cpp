/*
 * Registers the fog's shared resources with the app, then its start-up systems and the systems of
 * every update.
 */
#include "src/bin/client/rendering/fog_machine.hpp"

#include "src/bin/client/rendering/fog_collisions.hpp"
#include "src/bin/client/rendering/fog_debug.hpp"
#include "src/bin/client/rendering/fog_particles.hpp"
#include "src/bin/client/rendering/fog_volume.hpp"

namespace client::rendering::fog_machine {

void FogMachinePlugin::build(engine::App& app) const {
  app.init_resource<WindSettings>();
  // The start-up system that makes the noise texture writes its handle into this resource, so it
  // has to exist by then.
  app.init_resource<FogNoiseTextures>();
  app.init_resource<FogParticleDebugMaterial>();
  app.add_systems(engine::Startup,
                  engine::systems<setup_fog_noise_texture, setup_fog_debug_material>());
  // The volume fit is listed after the motion and collision passes because it reads the particle
  // positions.
  app.add_systems(
      engine::Update,
      engine::systems<assign_fog_noise_texture, spawn_fog_for_machines, update_fog_particles,
                      update_fog_particle_collisions, update_particle_particle_collisions,
                      player_fog_interaction, update_fog_volume_from_particles,
                      update_fog_particle_debug_visuals, cleanup_orphaned_fog>());
}

}  // namespace client::rendering::fog_machine
