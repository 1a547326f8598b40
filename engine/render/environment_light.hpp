#pragma once
// The diffuse half of the light a cube image gives: its radiance projected on nine spherical
// harmonics and convolved with the cosine lobe, which is as sharp as diffuse light ever is.

#include <array>
#include <optional>

#include <glm/vec3.hpp>

#include "engine/render/image.hpp"

namespace engine::render {

/// Nine RGB coefficients: evaluated at a normal they give the radiance a white diffuse surface
/// facing that way reflects under the cube (in texel values; a uniform cube of 1 gives 1).
using DiffuseHarmonics = std::array<glm::vec3, 9>;

/// The cube's harmonics, from at most 64 × 64 evenly spread texels per face; nothing for an image
/// that is not a cube or whose pixels do not match its size.
std::optional<DiffuseHarmonics> diffuse_harmonics(const Image& cube);

/// The harmonics at the unit normal `n`.
glm::vec3 evaluate_harmonics(const DiffuseHarmonics& harmonics, glm::vec3 n);

/// A texel of an image as linear RGB (sRGB decoded, packed floats unpacked).
glm::vec3 texel_rgb(const Image& image, std::size_t texel);

}  // namespace engine::render
