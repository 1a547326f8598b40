/*
 * Encodes known sines in memory, decodes them again and compares rate, length and level, then
 * feeds the decoder data that is damaged or no sound at all. Exact equality is used just where no
 * resampling or lossy coding comes in between.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/audio/decoder.hpp"
#include "tests/engine/audio/audio_test_support.hpp"

namespace {

using engine::audio::decode_audio;
using test::SoundFormat;

// The span points into the string, which must outlive it.
std::span<const std::byte> bytes_of(const std::string& text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

TEST(Decoder, ReadsEachFormatAtTheMixerRate) {
  struct Case {
    const char* name;
    SoundFormat format;
    int rate;
    int channels;
    double level_tolerance_db;
    size_t length_tolerance;  // lossy encoders pad and delay a little
  };
  const Case cases[] = {
      {"mono WAV at 44.1 kHz", SoundFormat::Wav16, 44100, 1, 0.05, 4},
      {"stereo float WAV at 22.05 kHz", SoundFormat::WavFloat, 22050, 2, 0.05, 4},
      {"mono Ogg Vorbis at 48 kHz", SoundFormat::Ogg, 48000, 1, 0.5, 4},
      {"mono MP3 at 44.1 kHz", SoundFormat::Mp3, 44100, 1, 0.5, 2400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = test::sine_wave(440.0, 0.5, 1.0, c.rate, c.channels);
    auto decoded = decode_audio(test::encode_sound(source, c.channels, c.rate, c.format), 48000);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->sample_rate, 48000u);
    // Each source lasts one second, so 44100 or 22050 input frames should both come out as about
    // 48000.
    EXPECT_NEAR(static_cast<double>(decoded->frame_count()), 48000.0,
                static_cast<double>(c.length_tolerance));
    // The level is measured over the middle half, frames 12000 to 36000 of 48000, clear of padding
    // and resampler edges.
    const size_t frames = decoded->frame_count();
    // Away from the edges the sine keeps its level on every channel.
    for (int channel = 0; channel < c.channels; ++channel) {
      EXPECT_NEAR(
          test::channel_rms_db(decoded->samples, channel, frames / 4, 3 * frames / 4, c.channels),
          test::to_db(0.5 / std::sqrt(2.0)), c.level_tolerance_db);
    }
    EXPECT_EQ(decoded->channels, static_cast<uint32_t>(c.channels));
  }
}

TEST(Decoder, RefusesWhatIsNotASoundFile) {
  const std::string wav_header_only = "RIFF\x24\x00\x00\x00WAVEfmt ";
  for (const std::string& bytes : {std::string(), std::string("OggS not really"),
                                   std::string(1000, '\x5a'), wav_header_only}) {
    auto decoded = decode_audio(bytes_of(bytes), 48000);
    ASSERT_FALSE(decoded);
    EXPECT_FALSE(decoded.error().empty());
  }
}

TEST(Decoder, TrustsTheDataNotTheHeaderForTheLength) {
  auto bytes =
      test::encode_sound(test::sine_wave(440.0, 0.5, 0.1, 48000), 1, 48000, SoundFormat::Wav16);
  // Claim four gigabytes of data, then cut the file in the middle of its frames.
  const char* data = "data";
  // Searches for the chunk's name so that the test does not depend on the header's length. The
  // four bytes after it hold the size, and filling them with 0xff makes it the largest 32-bit
  // value.
  auto found = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const std::byte*>(data),
                           reinterpret_cast<const std::byte*>(data) + 4);
  ASSERT_NE(found, bytes.end());
  std::memset(&*(found + 4), 0xff, 4);
  bytes.resize(bytes.size() / 2);
  auto decoded = decode_audio(bytes, 48000);
  ASSERT_TRUE(decoded) << decoded.error();
  // The full sound has 4800 frames. Half the file, less its header, leaves a little under 2400.
  EXPECT_LT(decoded->frame_count(), 4800u);
  EXPECT_GT(decoded->frame_count(), 2000u);
}

TEST(Decoder, MakesNonNumbersSilentAndCutsHugeValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> hostile = {0.25f, nan, inf, -inf, 1e30f, -3.0f};
  auto decoded = decode_audio(test::encode_sound(hostile, 1, 48000, SoundFormat::WavFloat), 48000);
  ASSERT_TRUE(decoded) << decoded.error();
  // NaN and both infinities become 0, 1e30 and -3 are cut to 2 and -2, and 0.25 passes unchanged.
  const std::vector<float> expected = {0.25f, 0.0f, 0.0f, 0.0f, 2.0f, -2.0f};
  EXPECT_EQ(decoded->samples, expected);
}

}  // namespace
