/*
 * Reads the base level of a KTX2 file in a fixed order: identifier, header, format and shape,
 * section ranges, size cap, then each entry of the level index. Later steps rely on earlier ones,
 * and the first failure returns an error. Level 0 is then copied as it is or unpacked with zstd to
 * exactly the size its dimensions call for; the index entries of smaller levels are checked, but
 * their texels are not read.
 */
#include "engine/render/ktx2.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>

#include <fmt/format.h>
#include <zstd.h>

namespace engine::render {
namespace {

constexpr std::array<std::uint8_t, 12> kIdentifier = {0xAB, 'K',  'T',  'X',  ' ',  '2',
                                                      '0',  0xBB, '\r', '\n', 0x1A, '\n'};
// The identifier, thirteen 32-bit fields and two 64-bit ones: 12 + 52 + 16 = 80.
constexpr std::size_t kHeaderBytes = 80;
// Three 64-bit values: offset, stored length and unpacked length.
constexpr std::size_t kLevelEntryBytes = 24;
constexpr std::uint32_t kSupercompressionNone = 0;
constexpr std::uint32_t kSupercompressionZstd = 2;

// `type_size` is the byte width of the unit texels are stored in: 1 for byte channels, 2 for half
// floats, 4 for packed words. The header has to state the same value.
struct FormatInfo {
  std::uint32_t vk_format;
  ImageFormat format;
  std::uint32_t type_size;
};

constexpr std::array<FormatInfo, 5> kFormats{{
    {37, ImageFormat::Rgba8Unorm, 1},    // VK_FORMAT_R8G8B8A8_UNORM
    {43, ImageFormat::Rgba8Srgb, 1},     // VK_FORMAT_R8G8B8A8_SRGB
    {97, ImageFormat::Rgba16Float, 2},   // VK_FORMAT_R16G16B16A16_SFLOAT
    {122, ImageFormat::Rg11b10Float, 4}, // VK_FORMAT_B10G11R11_UFLOAT_PACK32
    {123, ImageFormat::Rgb9e5Float, 4},  // VK_FORMAT_E5B9G9R9_UFLOAT_PACK32
}};

// Builds the value from its highest byte down, so the result does not depend on the host's byte
// order: 25 00 00 00 in hex gives 37. The caller must have checked that `width` bytes exist at
// `at`.
std::uint64_t read_le(std::span<const std::uint8_t> bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

struct Header {
  std::uint32_t vk_format, type_size, width, height, depth, layers, faces, levels, scheme;
  std::uint64_t dfd_offset, dfd_length, kvd_offset, kvd_length, sgd_offset, sgd_length;
};

// The fields are filled by position, so these offsets must stay in the order `Header` declares its
// members. Needs at least `kHeaderBytes` bytes.
Header read_header(std::span<const std::uint8_t> bytes) {
  auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(read_le(bytes, at, 4)); };
  return {u32(12), u32(16), u32(20), u32(24), u32(28), u32(32), u32(36), u32(40), u32(44),
          u32(48), u32(52), u32(56), u32(60), read_le(bytes, 64, 8), read_le(bytes, 72, 8)};
}

/// Whether `length` bytes from `offset` lie inside a file of `size` bytes (no overflow).
bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  // The subtraction cannot wrap once the first test has passed, whereas `offset + length` could.
  // In a file of 100 bytes, 20 bytes at 90 fail because only 10 are left.
  return offset <= size && length <= size - offset;
}

// Returns what is wrong with the shape, or an empty string when it is accepted.
std::string shape_error(const Header& h, const Ktx2Limits& limits) {
  if (h.width == 0) return "its width is 0";
  if (h.height == 0) return "1D textures are not supported";
  if (h.layers > 1) return fmt::format("texture arrays ({} layers) are not supported", h.layers);
  if (h.faces != 1 && h.faces != 6) return fmt::format("a face count of {} is invalid", h.faces);
  if (h.faces == 6 && (h.width != h.height || h.depth != 0))
    return fmt::format("cube faces must be square and flat, not {}x{}x{}", h.width, h.height,
                       h.depth);
  // Depth 0 marks a flat image. Any other depth, even 1, makes it 3D, and then all three sides
  // fall under `max_depth`.
  if (h.depth > 0) {
    if (h.width > limits.max_depth || h.height > limits.max_depth || h.depth > limits.max_depth)
      return fmt::format("3D size {}x{}x{} exceeds {} per side", h.width, h.height, h.depth,
                         limits.max_depth);
  } else if (h.width > limits.max_dimension || h.height > limits.max_dimension) {
    return fmt::format("size {}x{} exceeds {} per side", h.width, h.height, limits.max_dimension);
  }
  std::uint32_t largest = std::max({h.width, h.height, h.depth});
  // A full chain halves the largest side down to 1: 1024 gives 11 levels, 1000 gives 10. The limit
  // also keeps the shift in `level_bytes` below 32 bits.
  std::uint32_t full_chain = static_cast<std::uint32_t>(std::bit_width(largest));
  if (h.levels > full_chain)
    return fmt::format("{} mip levels are more than a {}-texel image has", h.levels, largest);
  return {};
}

/// Texel bytes of mip level `level`: every face and slice.
std::uint64_t level_bytes(const Header& h, std::uint32_t level, std::uint32_t texel_bytes) {
  // Sides halve rounding down but never drop below 1, so 5 goes 5, 2, 1. A 256x256 cube with
  // 8-byte texels takes 256 * 256 * 6 * 8 = 3145728 bytes at level 0 and a quarter of that at
  // level 1.
  auto at = [level](std::uint32_t size) { return std::max<std::uint64_t>(1, size >> level); };
  return at(h.width) * at(h.height) * at(std::max(h.depth, 1u)) * h.faces * texel_bytes;
}

}  // namespace

std::expected<Image, std::string> decode_ktx2(std::span<const std::uint8_t> bytes,
                                              const Ktx2Limits& limits) {
  auto fail = [](std::string why) {
    return std::unexpected("KTX2 file refused: " + std::move(why));
  };
  if (bytes.size() < kHeaderBytes)
    return fail(fmt::format("{} bytes are too short for a header", bytes.size()));
  if (!std::equal(kIdentifier.begin(), kIdentifier.end(), bytes.begin()))
    return fail("the file does not start with the KTX2 identifier");
  const Header h = read_header(bytes);
  const std::uint64_t size = bytes.size();

  auto info = std::find_if(kFormats.begin(), kFormats.end(),
                           [&](const FormatInfo& f) { return f.vk_format == h.vk_format; });
  if (info == kFormats.end())
    return fail(fmt::format("texel format {} is not supported", h.vk_format));
  if (h.type_size != info->type_size)
    return fail(fmt::format("type size {} does not match format {}", h.type_size, h.vk_format));
  if (std::string problem = shape_error(h, limits); !problem.empty()) return fail(problem);
  if (h.scheme != kSupercompressionNone && h.scheme != kSupercompressionZstd)
    return fail(fmt::format("supercompression scheme {} is not supported", h.scheme));

  // A count of 0 still comes with one index entry, the base level.
  const std::uint32_t level_count = std::max(h.levels, 1u);
  // Covers the index reads in the loop below: 10 levels need 80 + 240 = 320 bytes.
  if (!inside(kHeaderBytes, std::uint64_t{level_count} * kLevelEntryBytes, size))
    return fail("the level index runs past the end of the file");
  // This section and the next two are only checked for their range; their contents are not used.
  if (!inside(h.dfd_offset, h.dfd_length, size))
    return fail("the data format descriptor lies outside the file");
  if (!inside(h.kvd_offset, h.kvd_length, size))
    return fail("the key/value data lies outside the file");
  if (!inside(h.sgd_offset, h.sgd_length, size))
    return fail("the supercompression global data lies outside the file");

  const std::uint32_t texel_bytes = bytes_per_texel(info->format);
  // Both the figure held against the cap and the exact size of the zstd output buffer.
  const std::uint64_t wanted = level_bytes(h, 0, texel_bytes);
  if (wanted > limits.max_bytes)
    return fail(fmt::format("its {} texel bytes exceed the cap of {}", wanted, limits.max_bytes));

  // Set in the first round of the loop, which runs at least once, so it holds a value when
  // dereferenced below.
  std::optional<std::span<const std::uint8_t>> base;
  for (std::uint32_t level = 0; level < level_count; ++level) {
    const std::size_t entry = kHeaderBytes + std::size_t{level} * kLevelEntryBytes;
    const std::uint64_t offset = read_le(bytes, entry, 8);
    const std::uint64_t length = read_le(bytes, entry + 8, 8);
    const std::uint64_t unpacked = read_le(bytes, entry + 16, 8);
    const std::uint64_t expected = level_bytes(h, level, texel_bytes);
    if (!inside(offset, length, size))
      return fail(fmt::format("level {} ({} bytes at {}) lies outside the file", level, length,
                              offset));
    if (unpacked != expected)
      return fail(fmt::format("level {} claims {} bytes, its size calls for {}", level, unpacked,
                              expected));
    // Uncompressed texels are stored as they are, so the stored length must match too. With zstd
    // it is the compressed size, which the shape does not determine.
    if (h.scheme == kSupercompressionNone && length != expected)
      return fail(fmt::format("level {} holds {} bytes, its size calls for {}", level, length,
                              expected));
    if (level == 0) base = bytes.subspan(offset, length);
  }

  Image image;
  image.width = h.width;
  image.height = h.height;
  image.depth = std::max(h.depth, 1u);
  image.dimension = h.faces == 6 ? ImageDimension::Cube
                    : h.depth > 0 ? ImageDimension::D3
                                  : ImageDimension::D2;
  image.format = info->format;
  if (image.dimension == ImageDimension::Cube) {
    // Keeps lookups at the edge of a face from wrapping round to its opposite side.
    image.sampler.address_u = image.sampler.address_v = AddressMode::ClampToEdge;
  }
  if (h.scheme == kSupercompressionNone) {
    image.pixels.assign(base->begin(), base->end());
    return image;
  }
  // A zstd frame may leave out its content size. An unknown size is let through here and settled
  // by the check after unpacking.
  const unsigned long long content = ZSTD_getFrameContentSize(base->data(), base->size());
  if (content == ZSTD_CONTENTSIZE_ERROR) return fail("level 0 is not zstd data");
  if (content != ZSTD_CONTENTSIZE_UNKNOWN && content != wanted)
    return fail(fmt::format("level 0 unpacks to {} bytes, its size calls for {}", content, wanted));
  // zstd gets exactly `wanted` bytes of room, so a frame that unpacks to more ends in an error
  // instead of growing the image.
  image.pixels.resize(wanted);
  const std::size_t unpacked =
      ZSTD_decompress(image.pixels.data(), image.pixels.size(), base->data(), base->size());
  if (ZSTD_isError(unpacked))
    return fail(fmt::format("level 0 does not unpack: {}", ZSTD_getErrorName(unpacked)));
  // A frame that unpacks to less is no error for zstd, and the tail would stay zero from the
  // resize.
  if (unpacked != wanted)
    return fail(fmt::format("level 0 unpacks to {} bytes, its size calls for {}", unpacked,
                            wanted));
  return image;
}

}  // namespace engine::render
