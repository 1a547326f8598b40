/*
 * Decodes in-memory image files into RGBA8 through stb_image. Both entry points end in one helper
 * that reads the header, checks the size against a cap and only then decodes. One uses the fixed
 * cap and takes what stb_image recognises; the other first demands the signature of the named
 * format and takes its cap from the caller.
 */
#include "engine/render/image_loader.hpp"

#include <algorithm>
#include <climits>

#include <fmt/format.h>
#include <stb/stb_image.h>

namespace engine::render {

namespace {

std::expected<Image, std::string> decode_within(std::span<const std::uint8_t> bytes, bool srgb,
                                                std::uint32_t max_dimension) {
  // stb_image takes the length as an `int`, so a larger size must be refused before the cast
  // below.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return std::unexpected(fmt::format("cannot decode {} bytes as an image", bytes.size()));
  }
  int width = 0, height = 0, channels = 0;
  auto length = static_cast<int>(bytes.size());
  if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels)) {
    return std::unexpected(fmt::format("not a readable image: {}", stbi_failure_reason()));
  }
  if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > max_dimension ||
      static_cast<std::uint32_t>(height) > max_dimension) {
    return std::unexpected(fmt::format("image size {}x{} is out of bounds (at most {} per side)",
                                       width, height, max_dimension));
  }
  // The final 4 makes stb_image expand every file to RGBA. `channels` still reports the file's own
  // count, so it must not be used to size the copy.
  stbi_uc* decoded = stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4);
  if (!decoded) return std::unexpected(fmt::format("decoding failed: {}", stbi_failure_reason()));
  Image image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.format = srgb ? ImageFormat::Rgba8Srgb : ImageFormat::Rgba8Unorm;
  // Casting the first factor makes the whole product `size_t` instead of `int`.
  image.pixels.assign(decoded, decoded + static_cast<std::size_t>(width) * height * 4);
  stbi_image_free(decoded);
  return image;
}

// The size test comes first so that the comparison cannot read past the end of a short input.
bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> signature) {
  return bytes.size() >= signature.size() &&
         std::equal(signature.begin(), signature.end(), bytes.begin());
}

}  // namespace

std::expected<Image, std::string> decode_image(std::span<const std::uint8_t> bytes, bool srgb) {
  return decode_within(bytes, srgb, kMaxImageDimension);
}

std::expected<Image, std::string> decode_image_as(std::span<const std::uint8_t> bytes,
                                                  ImageFileFormat format, bool srgb,
                                                  std::uint32_t max_dimension) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static constexpr std::uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  // stb_image picks its decoder from the content, so without this test a JPEG passed as PNG would
  // decode.
  if (format == ImageFileFormat::Png && !starts_with(bytes, kPng))
    return std::unexpected(std::string("not a PNG file: invalid signature"));
  if (format == ImageFileFormat::Jpeg && !starts_with(bytes, kJpeg))
    return std::unexpected(std::string("not a JPEG file: invalid signature"));
  return decode_within(bytes, srgb, max_dimension);
}

}  // namespace engine::render
