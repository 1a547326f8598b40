/*
 * Turns a sound file held in memory into float samples at the rate asked for. decode_audio opens
 * the bytes through libsndfile's virtual I/O, whose callbacks work on a MemoryFile, gathers one or
 * two channels chunk by chunk, limits the values and hands them to resample. Failures come back as
 * text in the expected's error.
 */
#include "engine/audio/decoder.hpp"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "engine/log/log.hpp"

namespace engine::audio {

namespace {

// libsndfile reads from memory through these callbacks.
struct MemoryFile {
  std::span<const std::byte> bytes;
  sf_count_t position = 0;
};

sf_count_t file_length(void* user) {
  return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}

// The end test subtracts from size so that a huge offset cannot overflow the sum: with size 100
// and position 90, moving on by 20 compares 90 > 80 and returns -1. A refused seek leaves the
// position alone; seeking exactly to the end is allowed.
sf_count_t file_seek(sf_count_t offset, int whence, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(file->bytes.size());
  sf_count_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? size : 0;
  if (offset > 0 ? base > size - offset : base + offset < 0) return -1;
  file->position = base + offset;
  return file->position;
}

sf_count_t file_read(void* destination, sf_count_t count, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(file->bytes.size());
  const sf_count_t available = std::max<sf_count_t>(0, size - file->position);
  // A read past the end is cut to what is left, and a negative count to zero, so the copy stays
  // inside the bytes.
  const sf_count_t n = std::clamp<sf_count_t>(count, 0, available);
  if (n > 0) std::memcpy(destination, file->bytes.data() + file->position, static_cast<size_t>(n));
  file->position += n;
  return n;
}

sf_count_t file_write(const void*, sf_count_t, void*) {
  return 0;
}

sf_count_t file_tell(void* user) {
  return static_cast<MemoryFile*>(user)->position;
}

std::string_view log_target(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_OGG:
      return "engine::audio::decoder::ogg";
    case SF_FORMAT_MPEG:
      return "engine::audio::decoder::mp3";
    default:
      return "engine::audio::decoder::core";
  }
}

struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

}  // namespace

std::expected<std::vector<float>, std::string> resample(std::span<const float> samples,
                                                        uint32_t channels, uint32_t from_rate,
                                                        uint32_t to_rate) {
  if (from_rate == to_rate) return std::vector<float>(samples.begin(), samples.end());
  const double ratio = static_cast<double>(to_rate) / from_rate;
  const auto frames = static_cast<long>(samples.size() / channels);
  // Rounded up with 16 frames to spare, so the converter has room for its whole output: 1000
  // frames from 44100 to 48000 Hz come to 1088.4, which gives 1089 + 16 = 1105.
  const auto capacity = static_cast<long>(std::ceil(static_cast<double>(frames) * ratio)) + 16;
  std::vector<float> out(static_cast<size_t>(capacity) * channels);
  SRC_DATA data{};
  data.data_in = samples.data();
  data.input_frames = frames;
  data.data_out = out.data();
  data.output_frames = capacity;
  data.src_ratio = ratio;
  data.end_of_input = 1;
  if (int error = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, static_cast<int>(channels));
      error != 0) {
    return std::unexpected(fmt::format("resampling failed: {}", src_strerror(error)));
  }
  // Drops the spare room; only the frames the converter reports as generated are sound.
  out.resize(static_cast<size_t>(data.output_frames_gen) * channels);
  return out;
}

std::expected<SampleData, std::string> decode_audio(std::span<const std::byte> bytes,
                                                    uint32_t sample_rate) {
  MemoryFile memory{bytes};
  SF_VIRTUAL_IO io{file_length, file_seek, file_read, file_write, file_tell};
  SF_INFO info{};
  // The handle keeps a pointer to `memory`, so `memory` must be declared first: it is then
  // destroyed after the file is closed.
  std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open_virtual(&io, SFM_READ, &info, &memory));
  if (!file)
    return std::unexpected(fmt::format("not a readable sound file: {}", sf_strerror(nullptr)));
  if (info.channels < 1 || info.channels > 64 || info.samplerate < 1 || info.samplerate > 768000) {
    return std::unexpected(
        fmt::format("unsupported format: {} channels at {} Hz", info.channels, info.samplerate));
  }

  const auto channels = static_cast<size_t>(info.channels);
  // Mono stays mono (the mixer plays it on both sides); of more channels the first two count.
  const uint32_t kept = channels == 1 ? 1 : 2;
  const auto source_rate = static_cast<uint32_t>(info.samplerate);
  // The limit counts frames at the file's own rate, before resampling: 600 s at 48000 Hz is
  // 28,800,000 frames.
  const auto max_frames = static_cast<size_t>(kMaxDecodedSeconds * source_rate);
  constexpr size_t kChunkFrames = 4096;
  std::vector<float> chunk(kChunkFrames * channels);
  std::vector<float> decoded;
  while (true) {
    const sf_count_t read = sf_readf_float(file.get(), chunk.data(), kChunkFrames);
    if (read <= 0) break;
    // Tested before the chunk is appended, so an overlong file is refused without growing the
    // buffer past the limit.
    if (decoded.size() / kept + static_cast<size_t>(read) > max_frames) {
      return std::unexpected(fmt::format("longer than {} s", kMaxDecodedSeconds));
    }
    for (sf_count_t i = 0; i < read; ++i) {
      const float* frame = chunk.data() + static_cast<size_t>(i) * channels;
      decoded.insert(decoded.end(), frame, frame + kept);
    }
  }
  // A read of zero frames ends the loop both at the end of the file and on an error; only sf_error
  // tells them apart.
  if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
    return std::unexpected(fmt::format("decoding failed: {}", sf_strerror(file.get())));
  }
  // Damaged or hostile files may hold NaN or huge values; the mixer must never see them.
  for (float& value : decoded) {
    // Must come before resampling, whose filter would spread one NaN over its neighbours. The
    // finite test is needed as well, since clamp passes a NaN through; infinities become silence
    // rather than the limit.
    value = std::isfinite(value) ? std::clamp(value, -kMaxSampleValue, kMaxSampleValue) : 0.0f;
  }

  auto resampled = resample(decoded, kept, source_rate, sample_rate);
  if (!resampled) return std::unexpected(resampled.error());
  SampleData sample{sample_rate, kept, std::move(*resampled)};
  log::debug(log_target(info.format), "Decoded {} channels at {} Hz into {} frames at {} Hz",
             info.channels, info.samplerate, sample.frame_count(), sample_rate);
  return sample;
}

}  // namespace engine::audio
