#pragma once
// A magenta and black checkerboard that stands in for a base-colour texture that failed to load,
// so the failure shows on the surface instead of passing unnoticed.

#include "engine/ecs/world.hpp"
#include "engine/render/image.hpp"

namespace client::rendering {

// Resource: the checkerboard's handle.
struct FallbackTexture {
  engine::render::ImageHandle handle;
};

// 64×64 8-bit sRGB RGBA in 8×8 cells, magenta where the cell's column plus row is even (the
// top-left one), black where it is odd.
engine::render::Image checkerboard_image();

// Start-up: makes the checkerboard and inserts `FallbackTexture`.
void setup_fallback_texture(engine::World& world);
// Every frame in the game: a standard material whose base-colour texture failed to load gets the
// checkerboard instead, untinted.
void replace_failed_textures(engine::World& world);

}  // namespace client::rendering
