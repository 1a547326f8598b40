#pragma once
// Decoding sound files (Ogg Vorbis, MP3, WAV and whatever else libsndfile reads) into the
// mixer's format: 32-bit float at the mixer's rate, mono (which the mixer plays on both sides)
// or stereo; of more channels the first two are kept. Files are untrusted: sizes come from the
// decoded data, never from the header, a decoded length past kMaxDecodedSeconds is refused, and
// values that are not numbers or lie beyond kMaxSampleValue are made silent or cut.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/sample.hpp"

namespace engine::audio {

inline constexpr double kMaxDecodedSeconds = 600.0;
inline constexpr float kMaxSampleValue = 2.0f;

std::expected<SampleData, std::string> decode_audio(std::span<const std::byte> bytes,
                                                    uint32_t sample_rate);

// Converts interleaved frames from one rate to another (libsamplerate, medium quality).
std::expected<std::vector<float>, std::string> resample(std::span<const float> samples,
                                                        uint32_t channels, uint32_t from_rate,
                                                        uint32_t to_rate);

}  // namespace engine::audio
