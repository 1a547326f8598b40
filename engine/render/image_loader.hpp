#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "engine/render/image.hpp"

namespace engine::render {

/// Largest width or height accepted from an encoded file.
constexpr std::uint32_t kMaxImageDimension = 16384;

/// Decodes PNG or JPEG bytes into RGBA8. The header is read first and images larger than
/// `kMaxImageDimension` on a side are refused before any pixel memory is taken.
std::expected<Image, std::string> decode_image(std::span<const std::uint8_t> bytes,
                                               bool srgb = true);

enum class ImageFileFormat : std::uint8_t { Png, Jpeg };

/// Decodes bytes that must be a file of `format` (anything else is refused by its signature)
/// into RGBA8; an image larger than `max_dimension` on a side is refused from its header.
std::expected<Image, std::string> decode_image_as(std::span<const std::uint8_t> bytes,
                                                  ImageFileFormat format, bool srgb,
                                                  std::uint32_t max_dimension);

}  // namespace engine::render
