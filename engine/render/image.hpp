#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/assets/assets.hpp"

namespace engine::render {

using assets::AssetId;
using assets::Assets;
using assets::Handle;

/// How texel bytes are read: 8-bit RGBA in sRGB or linear encoding, one 8-bit channel (glyph
/// coverage, masks), half-float RGBA (HDR), or the two packed 32-bit HDR formats: unsigned
/// 11/11/10-bit floats (red lowest) and 9-bit mantissas with a shared 5-bit exponent.
enum class ImageFormat : std::uint8_t {
  Rgba8Srgb,
  Rgba8Unorm,
  R8Unorm,
  Rgba16Float,
  Rg11b10Float,
  Rgb9e5Float
};

/// Bytes per texel of a format.
constexpr std::uint32_t bytes_per_texel(ImageFormat format) {
  switch (format) {
    case ImageFormat::R8Unorm:
      return 1;
    case ImageFormat::Rgba16Float:
      return 8;
    default:
      return 4;
  }
}

/// The shape of an image: one 2D picture, six square faces of a cube (+X, -X, +Y, -Y, +Z, -Z),
/// or a 3D block of `depth` slices.
enum class ImageDimension : std::uint8_t { D2, Cube, D3 };

enum class AddressMode : std::uint8_t { Repeat, ClampToEdge, MirroredRepeat };
enum class FilterMode : std::uint8_t { Linear, Nearest };

/// Sampling of an image; anisotropy 1 turns anisotropic filtering off, 16 is the most a device
/// offers.
struct ImageSampler {
  AddressMode address_u = AddressMode::Repeat;
  AddressMode address_v = AddressMode::Repeat;
  AddressMode address_w = AddressMode::Repeat;  ///< across the slices of a 3D image
  FilterMode mag_filter = FilterMode::Linear;
  FilterMode min_filter = FilterMode::Linear;
  FilterMode mipmap_filter = FilterMode::Linear;
  std::uint16_t anisotropy = 1;
};

/// A texture on the CPU side; the renderer uploads it and re-uploads it after each edit.
/// A render target has no pixels: cameras draw into it and other materials may sample it.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  /// Slices of a 3D image; 1 for the others.
  std::uint32_t depth = 1;
  ImageDimension dimension = ImageDimension::D2;
  ImageFormat format = ImageFormat::Rgba8Srgb;
  /// Tightly packed rows, top row first; a cube's faces and a 3D image's slices follow each other.
  std::vector<std::uint8_t> pixels;
  ImageSampler sampler;
  bool render_target = false;
  /// A full mip chain for minified sampling; off for atlases, whose smaller levels would blend
  /// neighbouring entries into each other.
  bool mipmaps = true;

  /// 2D pictures a 3D image or cube holds: its slices or its six faces.
  std::uint32_t layer_count() const {
    return dimension == ImageDimension::Cube ? 6u : dimension == ImageDimension::D3 ? depth : 1u;
  }
  /// The pixel bytes the size and format call for.
  std::size_t expected_bytes() const {
    return static_cast<std::size_t>(width) * height * layer_count() * bytes_per_texel(format);
  }

  /// A render target of the given size: a camera can draw into it and a material or UI can show it.
  static Image render_target_of(std::uint32_t width, std::uint32_t height,
                                ImageFormat format = ImageFormat::Rgba8Srgb) {
    Image image;
    image.width = width;
    image.height = height;
    image.format = format;
    image.render_target = true;
    image.sampler.address_u = AddressMode::ClampToEdge;
    image.sampler.address_v = AddressMode::ClampToEdge;
    return image;
  }
};

using ImageHandle = Handle<Image>;

/// Changes how an image is sampled and nothing else: the renderer keeps the uploaded pixels and
/// replaces only the sampler where the image is bound. False for a stale id.
inline bool set_image_sampler(Assets<Image>& images, AssetId<Image> id,
                              const ImageSampler& sampler) {
  Image* image = images.get_mut_untracked(id);
  if (!image) return false;
  image->sampler = sampler;
  return true;
}

}  // namespace engine::render
