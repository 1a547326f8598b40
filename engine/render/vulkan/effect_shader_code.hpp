#pragma once

#include <span>

// SPIR-V of the sky, environment, fog, particle and exposure shaders, compiled with the
// renderer's others.
namespace engine::render::shader_code {

extern const std::span<const unsigned char> particle_vert;
extern const std::span<const unsigned char> particle_frag;
extern const std::span<const unsigned char> sky_vert;
extern const std::span<const unsigned char> sky_frag;
extern const std::span<const unsigned char> exposure_histogram_comp;
extern const std::span<const unsigned char> exposure_adapt_comp;
extern const std::span<const unsigned char> fog_frag;
extern const std::span<const unsigned char> fog_composite_frag;
extern const std::span<const unsigned char> environment_prefilter_comp;

}  // namespace engine::render::shader_code
