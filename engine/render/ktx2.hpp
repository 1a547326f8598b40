#pragma once
// KTX2 texture files: the container the sky cubes and other HDR textures come in. Only what the
// renderer can show is read: uncompressed RGBA8 (linear or sRGB), RGBA16F, B10G11R11 and
// E5B9G9R9 texels, optionally zstd-supercompressed, as a 2D image, a cube or a 3D image. Every
// offset and length in the file is checked against the file before it is used, and sizes are
// capped before any pixel memory is taken, so a hostile file gets an error, never a crash.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "engine/render/image.hpp"

namespace engine::render {

/// Caps on what a file may ask for.
struct Ktx2Limits {
  std::uint32_t max_dimension = 16384;  ///< width or height of a 2D image or cube face
  std::uint32_t max_depth = 2048;       ///< slices of a 3D image (and its width and height)
  std::uint64_t max_bytes = 256ull << 20;  ///< texel bytes of the largest level
};

/// Reads the largest mip level of a KTX2 file into an `Image` (smaller levels are made again on
/// the GPU). Errors say what is wrong with the file.
std::expected<Image, std::string> decode_ktx2(std::span<const std::uint8_t> bytes,
                                              const Ktx2Limits& limits = {});

}  // namespace engine::render
