/*
 * Encodes small PNGs in memory and feeds them, whole or damaged, to the image decoders. Successful
 * decodes are checked for size, format or pixels, and refusals for their message where the reason
 * matters.
 */
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include "engine/render/image_loader.hpp"

namespace {

using namespace engine::render;

std::vector<std::uint8_t> encode_png(int width, int height, const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> out;
  // The callback appends each chunk to the vector passed as context, so the result does not depend
  // on how many chunks arrive. It captures nothing, which lets it convert to a plain function
  // pointer.
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
        bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data),
                      static_cast<std::uint8_t*>(data) + size);
      },
      &out, width, height, 4, rgba.data(), width * 4);
  return out;
}

TEST(ImageLoader, DecodesPngToRgba) {
  // Full green at alpha 128 must come back unchanged, so premultiplying the colour would fail the
  // test.
  std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128};
  auto image = decode_image(encode_png(2, 1, rgba), false);
  ASSERT_TRUE(image.has_value()) << image.error();
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 1u);
  EXPECT_EQ(image->format, ImageFormat::Rgba8Unorm);
  EXPECT_EQ(image->pixels, rgba);
}

TEST(ImageLoader, RefusesBadInputWithAReason) {
  std::vector<std::uint8_t> png = encode_png(1, 1, {1, 2, 3, 4});
  // Claim 100000 x 1 pixels in the header: refused from the header alone.
  std::vector<std::uint8_t> huge = png;
  // Bytes 16 to 19 of a PNG hold its width, big-endian: 0x000186A0 is 100000.
  huge[16] = 0x00;
  huge[17] = 0x01;
  huge[18] = 0x86;
  huge[19] = 0xA0;
  // Forty bytes cover the signature and the 33 bytes up to the end of the header chunk, then stop
  // inside the next chunk's header.
  std::vector<std::uint8_t> truncated(png.begin(), png.begin() + 40);
  std::vector<std::uint8_t> text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  for (const auto& bytes : {huge, truncated, text, std::vector<std::uint8_t>{}}) {
    auto image = decode_image(bytes);
    EXPECT_FALSE(image.has_value());
  }
  EXPECT_NE(decode_image(huge).error().find("out of bounds"), std::string::npos);
}

TEST(ImageLoader, DecodesOnlyTheFormatAskedForAndWithinTheSizeGiven) {
  // 3 x 2 pixels of four bytes make 24. The limit of 3 equals the longer side and is accepted; the
  // limit of 2 below is not.
  std::vector<std::uint8_t> png = encode_png(3, 2, std::vector<std::uint8_t>(24, 7));
  auto as_png = decode_image_as(png, ImageFileFormat::Png, true, 3);
  ASSERT_TRUE(as_png.has_value()) << as_png.error();
  EXPECT_EQ(as_png->format, ImageFormat::Rgba8Srgb);
  EXPECT_EQ(decode_image_as(png, ImageFileFormat::Jpeg, false, 3).error(),
            "not a JPEG file: invalid signature");
  EXPECT_NE(decode_image_as(png, ImageFileFormat::Png, false, 2).error().find("out of bounds"),
            std::string::npos);
  // Just a JPEG signature: asking for PNG must fail on the signature, not switch to the format
  // found.
  const std::vector<std::uint8_t> jpeg_start = {0xFF, 0xD8, 0xFF, 0xE0};
  EXPECT_EQ(decode_image_as(jpeg_start, ImageFileFormat::Png, false, 3).error(),
            "not a PNG file: invalid signature");
}

}  // namespace
