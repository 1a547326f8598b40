/*
 * Builds KTX2 files from specs and checks what decode_ktx2 makes of them. One table lists files
 * that must load, with the expected shape, format and level 0 bytes; the other lists files that
 * must be refused, each with a fragment of its error. Most broken files start as valid ones and
 * are then patched or cut, so that a row aims at one particular check.
 */
#include "engine/render/ktx2.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fixtures/ktx2_builder.hpp"

namespace {

using engine::render::decode_ktx2;
using engine::render::ImageDimension;
using engine::render::ImageFormat;
using test::Ktx2Spec;

// Texel bytes 0, 1, 2, ... so a misplaced face or slice shows.
std::vector<std::uint8_t> counting(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  // The values run 3, 10, 17 and so on, wrapping at 256 and repeating after 256 bytes.
  // Neighbouring 64-byte cube faces thus begin with 3, 195 and 131.
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

Ktx2Spec rgba8(std::uint32_t width, std::uint32_t height) {
  // Leaves the format at the spec's default, which the first row below expects to load as sRGB.
  return {.width = width, .height = height, .levels = {counting(width * height * 4)}};
}

// One file that must load. Width, height and pixels are compared with the spec itself; depth is
// given apart and is 1 for flat images and cubes.
struct Loaded {
  const char* name;
  Ktx2Spec spec;
  ImageFormat format;
  ImageDimension dimension;
  std::uint32_t depth;
};

TEST(Ktx2, ReadsEachFormatAndShape) {
  // Level sizes must match the shape: a 2x1 image of half floats is 2 * 8 = 16 bytes, and a 4x4
  // cube of four-byte texels is 64 * 6 = 384.
  const Loaded cases[] = {
      {"rgba8 srgb", rgba8(3, 2), ImageFormat::Rgba8Srgb, ImageDimension::D2, 1},
      {"rgba8 linear",
       {.vk_format = test::kVkRgba8Unorm, .width = 2, .height = 2, .levels = {counting(16)}},
       ImageFormat::Rgba8Unorm, ImageDimension::D2, 1},
      {"rgba16f",
       {.vk_format = test::kVkRgba16Float, .type_size = 2, .width = 2, .height = 1,
        .levels = {counting(16)}},
       ImageFormat::Rgba16Float, ImageDimension::D2, 1},
      {"b10g11r11",
       {.vk_format = test::kVkB10G11R11, .type_size = 4, .width = 2, .height = 2,
        .levels = {counting(16)}},
       ImageFormat::Rg11b10Float, ImageDimension::D2, 1},
      {"e5b9g9r9",
       {.vk_format = test::kVkE5B9G9R9, .type_size = 4, .width = 2, .height = 2,
        .levels = {counting(16)}},
       ImageFormat::Rgb9e5Float, ImageDimension::D2, 1},
      {"cube",
       {.width = 4, .height = 4, .faces = 6, .levels = {counting(4 * 4 * 4 * 6)}},
       ImageFormat::Rgba8Srgb, ImageDimension::Cube, 1},
      {"3d",
       {.vk_format = test::kVkRgba8Unorm, .width = 4, .height = 2, .depth = 3,
        .levels = {counting(4 * 2 * 3 * 4)}},
       ImageFormat::Rgba8Unorm, ImageDimension::D3, 3},
      {"zstd cube of half floats",
       {.vk_format = test::kVkRgba16Float, .type_size = 2, .width = 8, .height = 8, .faces = 6,
        .levels = {counting(8 * 8 * 8 * 6)}, .zstd = true},
       ImageFormat::Rgba16Float, ImageDimension::Cube, 1},
      {"mip chain keeps level 0",
       {.width = 4, .height = 4, .levels = {counting(64), counting(16), counting(4)}},
       ImageFormat::Rgba8Srgb, ImageDimension::D2, 1},
      {"zstd 3d with mips",
       {.width = 2, .height = 2, .depth = 2, .levels = {counting(32), counting(4)}, .zstd = true},
       ImageFormat::Rgba8Srgb, ImageDimension::D3, 2},
  };
  for (const Loaded& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = decode_ktx2(test::build_ktx2(c.spec));
    // Stops the whole test at the first file that fails to load, since the checks below
    // dereference the image.
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, c.spec.width);
    EXPECT_EQ(image->height, c.spec.height);
    EXPECT_EQ(image->depth, c.depth);
    EXPECT_EQ(image->format, c.format);
    EXPECT_EQ(image->dimension, c.dimension);
    // Only level 0 is kept, unpacked: the mip chain row stores 64 + 16 + 4 bytes and must yield
    // the first 64.
    EXPECT_EQ(image->pixels, c.spec.levels.front());
    EXPECT_EQ(image->pixels.size(), image->expected_bytes());
  }
}

// One file that must be refused. It is held as a function, so it is built only when its row runs,
// and the error is a fragment to search for.
struct Refused {
  const char* name;
  std::function<std::vector<std::uint8_t>()> file;
  const char* error;
};

std::vector<std::uint8_t> built(Ktx2Spec spec) {
  return test::build_ktx2(spec);
}

// A valid 2x2 file with one field overwritten.
std::vector<std::uint8_t> with(std::size_t at, std::uint64_t value, int width,
                               Ktx2Spec spec = rgba8(2, 2)) {
  // The field is overwritten after building, so the rest of the file still describes the original
  // spec and the two disagree.
  std::vector<std::uint8_t> bytes = test::build_ktx2(spec);
  test::put_le(bytes, at, value, width);
  return bytes;
}

TEST(Ktx2, RefusesBrokenAndHostileFiles) {
  using namespace test::ktx2_field;
  // Adding to this value wraps around: an offset of 100 plus this length gives 99, which a plain
  // end-of-range sum would accept.
  constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();
  const Refused cases[] = {
      {"empty", [] { return std::vector<std::uint8_t>{}; }, "too short for a header"},
      {"truncated header",
       [] {
         auto bytes = built(rgba8(2, 2));
         // Shorter than the 80-byte KTX2 header.
         bytes.resize(60);
         return bytes;
       },
       "too short for a header"},
      {"not ktx2", [] { return with(1, 'X', 1); }, "KTX2 identifier"},
      {"truncated level data",
       [] {
         auto bytes = built(rgba8(2, 2));
         // Level 0 still claims 16 bytes, but the last of them is gone.
         bytes.resize(bytes.size() - 1);
         return bytes;
       },
       "level 0 (16 bytes at"},
      {"level offset past the end", [] { return with(kLevelOffset, 1u << 30, 8); },
       "lies outside the file"},
      {"level length wraps around", [] { return with(kLevelLength, kHuge, 8); },
       "lies outside the file"},
      {"truncated level index",
       [] {
         auto bytes = built(rgba8(2, 2));
         // The 80-byte header is complete, but the first 24-byte level entry would end at 104.
         bytes.resize(90);
         return bytes;
       },
       "level index runs past the end"},
      {"descriptor past the end", [] { return with(kDfdLength, 1u << 20, 4); },
       "data format descriptor lies outside"},
      {"global data wraps around", [] { return with(kSgdOffset, kHuge, 8); },
       "global data lies outside"},
      {"huge width", [] { return with(kWidth, 100000, 4); }, "exceeds 16384 per side"},
      {"huge texel bytes",
       [] {
         Ktx2Spec spec = rgba8(2, 2);
         spec.vk_format = test::kVkRgba16Float;
         spec.type_size = 2;
         // Each side is exactly at the 16384 limit, so only the byte cap can refuse it: 16384 *
         // 16384 * 8 bytes is 2 GiB. The level is left empty so that the test need not allocate
         // that.
         spec.width = spec.height = 16384;
         spec.levels = {{}};
         return built(spec);
       },
       "exceed the cap"},
      {"huge 3d", [] { return built({.width = 4096, .height = 1, .depth = 2, .levels = {{}}}); },
       "exceeds 2048 per side"},
      {"too many levels", [] { return with(kLevelCount, 40, 4); }, "40 mip levels"},
      {"claimed size differs",
       [] { return with(kLevelUnpacked, 20, 8); }, "claims 20 bytes, its size calls for 16"},
      {"stored size differs",
       [] {
         Ktx2Spec spec = rgba8(2, 2);
         spec.levels[0].resize(12);
         auto bytes = built(spec);
         // Claims the 16 bytes that 2x2 texels need, so the check on the claimed size passes and
         // the 12 stored bytes are what gets refused.
         test::put_le(bytes, kLevelUnpacked, 16, 8);
         return bytes;
       },
       "holds 12 bytes"},
      {"unknown format", [] { return built({.vk_format = 23, .levels = {counting(3)}}); },
       "texel format 23"},
      {"type size mismatch",
       [] {
         // The format is the half-float one, whose valid rows above use a type size of 2.
         return built({.vk_format = test::kVkRgba16Float, .type_size = 1, .levels = {counting(8)}});
       },
       "type size 1"},
      {"basis supercompression", [] { return with(44, 1, 4); }, "scheme 1"},
      {"zlib supercompression", [] { return with(44, 3, 4); }, "scheme 3"},
      {"1d", [] { return built({.width = 4, .height = 0, .levels = {counting(16)}}); }, "1D"},
      {"array", [] { return built({.layers = 2, .levels = {counting(8)}}); }, "texture arrays"},
      {"three faces", [] { return built({.faces = 3, .levels = {counting(12)}}); },
       "face count of 3"},
      {"cube not square",
       [] { return built({.width = 2, .height = 1, .faces = 6, .levels = {counting(48)}}); },
       "must be square"},
      {"zstd garbage",
       [] {
         auto bytes = built({.width = 4, .height = 4, .levels = {counting(64)}, .zstd = true});
         // Reads the low two bytes of the little-endian level offset, enough while the data starts
         // below 65536. The shift binds tighter than the bitwise or, and the XOR is sure to change
         // the byte.
         bytes[bytes[kLevelOffset] | bytes[kLevelOffset + 1] << 8] ^= 0x5A;  // the frame's magic
         return bytes;
       },
       "level 0 is not zstd data"},
      {"zstd frame cut short",
       [] {
         auto bytes = built({.width = 4, .height = 4, .levels = {counting(64)}, .zstd = true});
         // Shortens the recorded length and leaves the data in place, so the range check still
         // passes and unpacking has to fail. Only the lowest byte is touched, so it must be at
         // least 3 or it would wrap to a larger length.
         bytes[kLevelLength] -= 3;
         return bytes;
       },
       "level 0 does not unpack"},
      {"zstd unpacks short",
       [] {
         Ktx2Spec spec{.width = 4, .height = 4, .levels = {counting(60)}, .zstd = true};
         auto bytes = built(spec);
         // Claims the 64 bytes that 4x4 texels need while the frame holds 60, so the mismatch
         // shows only once the data is unpacked.
         test::put_le(bytes, kLevelUnpacked, 64, 8);
         return bytes;
       },
       "unpacks to 60 bytes, its size calls for 64"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = decode_ktx2(c.file());
    // Must end the test on failure, because error() is read next.
    ASSERT_FALSE(image);
    EXPECT_NE(image.error().find("KTX2 file refused: "), std::string::npos) << image.error();
    // The fragment ties the row to its own check; without it, a file refused for some other reason
    // would still pass.
    EXPECT_NE(image.error().find(c.error), std::string::npos) << image.error();
  }
}

}  // namespace
