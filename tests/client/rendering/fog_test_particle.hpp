#pragma once
// A live fog particle for the fog tests: 0.1 m wide, 50 s to live.

#include "src/bin/client/rendering/fog_particles.hpp"

namespace client::rendering::fog_machine {

inline FogParticle test_particle(glm::vec3 position, glm::vec3 velocity = {},
                                 bool on_surface = false, std::uint32_t id = 0) {
  FogParticle p;
  p.position = position;
  p.velocity = velocity;
  p.lifetime = 50.0f;
  p.size = 0.1f;
  p.on_surface = on_surface;
  p.id = id;
  return p;
}

}  // namespace client::rendering::fog_machine
