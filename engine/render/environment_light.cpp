/*
 * Projects a cube image's light onto nine spherical harmonics and evaluates the result at a
 * normal. `diffuse_harmonics` samples a grid on each face, decodes texels through `texel_rgb`,
 * weights them by solid angle and sums them against `basis`; `evaluate_harmonics` multiplies by
 * the same basis again. The order of the nine terms is therefore shared by `basis`, the band
 * factors and the stored coefficients, and must change in all of them together. No state is kept
 * between calls.
 */
#include "engine/render/environment_light.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/packing.hpp>

namespace engine::render {
namespace {

float srgb_to_linear(std::uint8_t byte) {
  float c = static_cast<float>(byte) / 255.0f;
  // Bytes 0 to 10 fall on the straight part of the curve, the rest on the power part.
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// The direction through texel coordinates s, t (each -1 to 1) of a cube face, in the order
// +X, -X, +Y, -Y, +Z, -Z, as the GPU samples cubes.
glm::vec3 face_direction(int face, float s, float t) {
  switch (face) {
    case 0:
      return {1.0f, -t, -s};
    case 1:
      return {-1.0f, -t, s};
    case 2:
      return {s, 1.0f, t};
    case 3:
      return {s, -1.0f, -t};
    case 4:
      return {s, -t, 1.0f};
    default:
      return {-s, -t, -1.0f};
  }
}

// Bands 0, 1 and 2 in that order (one, three and five terms). `d` must have unit length, since the
// constants assume it.
std::array<float, 9> basis(glm::vec3 d) {
  return {0.282095f,
          0.488603f * d.y,
          0.488603f * d.z,
          0.488603f * d.x,
          1.092548f * d.x * d.y,
          1.092548f * d.y * d.z,
          0.315392f * (3.0f * d.z * d.z - 1.0f),
          1.092548f * d.x * d.z,
          0.546274f * (d.x * d.x - d.y * d.y)};
}

}  // namespace

glm::vec3 texel_rgb(const Image& image, std::size_t texel) {
  // `texel` counts across faces, rows and columns, and is not range-checked here.
  const std::uint8_t* p = image.pixels.data() + texel * bytes_per_texel(image.format);
  auto word = [&] {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  };
  switch (image.format) {
    case ImageFormat::Rgba8Srgb:
      return {srgb_to_linear(p[0]), srgb_to_linear(p[1]), srgb_to_linear(p[2])};
    case ImageFormat::Rgba8Unorm:
      return glm::vec3(p[0], p[1], p[2]) / 255.0f;
    case ImageFormat::R8Unorm:
      return glm::vec3(static_cast<float>(p[0]) / 255.0f);
    case ImageFormat::Rgba16Float: {
      std::uint16_t h[3];
      std::memcpy(h, p, sizeof(h));
      return {glm::unpackHalf1x16(h[0]), glm::unpackHalf1x16(h[1]), glm::unpackHalf1x16(h[2])};
    }
    case ImageFormat::Rg11b10Float:
      return glm::unpackF2x11_1x10(word());
    case ImageFormat::Rgb9e5Float:
      return glm::unpackF3x9_E1x5(word());
  }
  return glm::vec3(0.0f);
}

std::optional<DiffuseHarmonics> diffuse_harmonics(const Image& cube) {
  if (cube.dimension != ImageDimension::Cube || cube.width == 0 ||
      cube.pixels.size() != cube.expected_bytes())
    return std::nullopt;
  const std::uint32_t size = cube.width;
  // A 256-texel face gives step 4, so samples sit at 2, 6, ... 254, which is 64 per edge.
  const std::uint32_t step = std::max(1u, size / 64);
  std::array<glm::vec3, 9> sums{};
  float total_weight = 0.0f;
  for (int face = 0; face < 6; ++face) {
    for (std::uint32_t y = step / 2; y < size; y += step) {
      for (std::uint32_t x = step / 2; x < size; x += step) {
        // Texel centres: in a face 4 wide, x = 0 maps to -0.75.
        float s = 2.0f * (static_cast<float>(x) + 0.5f) / static_cast<float>(size) - 1.0f;
        float t = 2.0f * (static_cast<float>(y) + 0.5f) / static_cast<float>(size) - 1.0f;
        // A texel's solid angle shrinks towards the face's corners.
        float weight = 1.0f / std::pow(1.0f + s * s + t * t, 1.5f);
        glm::vec3 d = glm::normalize(face_direction(face, s, t));
        glm::vec3 radiance =
            glm::max(texel_rgb(cube, (static_cast<std::size_t>(face) * size + y) * size + x), 0.0f);
        std::array<float, 9> y_lm = basis(d);
        for (int i = 0; i < 9; ++i) sums[i] += radiance * (y_lm[i] * weight);
        total_weight += weight;
      }
    }
  }
  // Weights sum to the sphere's 4π; then the cosine lobe's band factors, over π.
  const float to_sphere = 4.0f * glm::pi<float>() / total_weight;
  // A uniform cube of 1 shows the scaling: the first coefficient becomes 0.282095 × 4π ≈ 3.545,
  // and evaluation multiplies by 0.282095 again, giving 1.
  const float band[9] = {1.0f,  2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 0.25f,
                         0.25f, 0.25f,       0.25f,       0.25f};
  DiffuseHarmonics harmonics;
  for (int i = 0; i < 9; ++i) harmonics[i] = sums[i] * (to_sphere * band[i]);
  return harmonics;
}

glm::vec3 evaluate_harmonics(const DiffuseHarmonics& harmonics, glm::vec3 n) {
  std::array<float, 9> y_lm = basis(n);
  glm::vec3 sum(0.0f);
  for (int i = 0; i < 9; ++i) sum += harmonics[i] * y_lm[i];
  // Nine terms can undershoot below zero facing away from a strong light.
  return glm::max(sum, 0.0f);
}

}  // namespace engine::render
