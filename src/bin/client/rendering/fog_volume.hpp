#pragma once
// What makes the fog particles visible: one fog entity per machine with the renderer's fog
// volume, fitted to the particle cloud every frame, fading in over ten seconds and breathing
// slightly, with a shared 3D value-noise texture scrolling through it with the wind; and the
// clean-up of fog whose machine is gone.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/ecs/world.hpp"
#include "engine/render/image.hpp"
#include "src/bin/client/rendering/fog_particles.hpp"

namespace client::rendering::fog_machine {

// Resource: the noise image every fog volume samples; none until start-up made it.
struct FogNoiseTextures {
  std::optional<engine::render::ImageHandle> noise_texture;
};

inline constexpr std::uint32_t kFogNoiseSize = 32;

// The 32³ RGBA8 (linear) value noise of four octaves, x fastest, then y, then z; it repeats.
engine::render::Image fog_noise_image();
// Hashed lattice value in [−1, 1) and its smoothly interpolated field.
float lattice_hash(std::int32_t ix, std::int32_t iy, std::int32_t iz);
float value_noise(glm::vec3 p);

// The box the fog should fill: the cloud with 0.5 m of margin, at most 15 m from its mean in x
// and z, never below the ground, and at least 1 × 0.5 × 1 m. None for an empty list.
struct FogBox {
  glm::vec3 centre{0.0f};
  glm::vec3 size{0.0f};
};
std::optional<FogBox> fit_fog_box(std::span<const FogParticle> particles);
// The volume's density at `elapsed` seconds with `count` particles: a ten-second fade-in, full
// from 500 particles on, and a slight pulse; never below zero.
float fog_density(const GroundFogVolume& volume, std::size_t count, float elapsed);
// Where the noise texture stands at `elapsed` seconds: drifting with the wind and wobbling.
glm::vec3 fog_noise_offset(const GroundFogVolume& volume, const WindSettings& wind, float elapsed);

// Start-up: makes the noise image once.
void setup_fog_noise_texture(engine::World& world);
// Every frame: gives each machine that just became one its fog entity.
void spawn_fog_for_machines(engine::World& world);
// Every frame: new fog volumes get the noise texture.
void assign_fog_noise_texture(engine::World& world);
// Every frame: fits each fog volume's box, density and noise offset to its particles.
void update_fog_volume_from_particles(engine::World& world);
// Every frame: despawns fog and debug spheres whose machine is gone or no longer one.
void cleanup_orphaned_fog(engine::World& world);

}  // namespace client::rendering::fog_machine
