// KTX2 texture files from the asset cache and the server: headers, level indexes, offsets and
// lengths, zstd-supercompressed levels.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/render/ktx2.hpp"
#include "fuzz/seed_writer.hpp"
#include "tests/support/fixtures/ktx2_builder.hpp"

namespace {

// Gives position-dependent bytes, wrapping modulo 256: index 19 holds 247 and index 20 holds 4. As
// 13 is odd, the pattern repeats only after 256 bytes.
std::vector<std::uint8_t> texels(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13);
  return bytes;
}

std::vector<std::vector<std::uint8_t>> seeds() {
  // Each level's size must fit its dimensions. At four bytes a texel, 4x4, 2x2 and 1x1 need 64, 16
  // and 4; six 4x4 faces at eight bytes need 768; a 2x2x2 volume needs 32, then 4.
  return {
      test::build_ktx2({.width = 4, .height = 4, .levels = {texels(64), texels(16), texels(4)}}),
      test::build_ktx2({.vk_format = test::kVkRgba16Float, .type_size = 2, .width = 4,
                        .height = 4, .faces = 6, .levels = {texels(4 * 4 * 8 * 6)}, .zstd = true}),
      test::build_ktx2({.vk_format = test::kVkE5B9G9R9, .type_size = 4, .width = 2, .height = 2,
                        .depth = 2, .levels = {texels(32), texels(4)}, .zstd = true}),
      test::build_ktx2({.vk_format = test::kVkB10G11R11, .type_size = 4, .width = 3,
                        .height = 1, .levels = {texels(12)}}),
  };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quarvel::fuzz::write_seeds_if_asked(*argc, *argv, seeds);
  return 0;
}

// The byte cap matters even within max_dimension: six 1024x1024 faces at eight bytes a texel come
// to 50,331,648 bytes, against a cap of 16,777,216.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Caps below the fuzzer's allocation limit: the reader must refuse before allocating.
  (void)engine::render::decode_ktx2({data, size}, {.max_dimension = 1024,
                                                   .max_depth = 64,
                                                   .max_bytes = 16u << 20});
  return 0;
}
