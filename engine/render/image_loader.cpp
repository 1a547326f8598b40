#include "engine/render/image_loader.hpp"

#include <climits>

#include <fmt/format.h>
#include <stb/stb_image.h>

namespace engine::render {

std::expected<Image, std::string> decode_image(std::span<const std::uint8_t> bytes, bool srgb) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return std::unexpected(fmt::format("cannot decode {} bytes as an image", bytes.size()));
  }
  int width = 0, height = 0, channels = 0;
  auto length = static_cast<int>(bytes.size());
  if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels)) {
    return std::unexpected(fmt::format("not a readable image: {}", stbi_failure_reason()));
  }
  if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > kMaxImageDimension ||
      static_cast<std::uint32_t>(height) > kMaxImageDimension) {
    return std::unexpected(fmt::format("image size {}x{} is out of bounds (at most {} per side)",
                                       width, height, kMaxImageDimension));
  }
  stbi_uc* decoded = stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4);
  if (!decoded) return std::unexpected(fmt::format("decoding failed: {}", stbi_failure_reason()));
  Image image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.format = srgb ? ImageFormat::Rgba8Srgb : ImageFormat::Rgba8Unorm;
  image.pixels.assign(decoded, decoded + static_cast<std::size_t>(width) * height * 4);
  stbi_image_free(decoded);
  return image;
}

}  // namespace engine::render
