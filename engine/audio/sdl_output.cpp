/*
 * Plays the mix by letting SDL pull it: opening the device registers a static callback with the
 * object as its userdata, and each call on SDL's audio thread renders straight into the stream
 * buffer. The mixer pointer is shared between that thread and the one that starts and stops
 * playback, so it changes only under the device lock. A device opens paused and asks for no sound
 * until start.
 */
#include <SDL2/SDL.h>

#include <fmt/format.h>

#include "engine/audio/output.hpp"
#include "engine/log/log.hpp"

namespace engine::audio {

namespace {

constexpr std::string_view kLog = "engine::audio";

class SdlOutput final : public AudioOutput {
 public:
  SdlOutput() = default;
  SdlOutput(const SdlOutput&) = delete;
  SdlOutput& operator=(const SdlOutput&) = delete;
  ~SdlOutput() override {
    // Zero means no device is open; a failed open has already given the subsystem back.
    if (device_ == 0) return;
    stop();
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool open(uint32_t preferred_rate) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      log::warn(kLog, "No audio output: {}", SDL_GetError());
      return false;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(preferred_rate);
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    // Two mixer blocks of 256 frames, about 10.7 ms at 48 kHz.
    want.samples = 512;
    want.callback = &SdlOutput::callback;
    want.userdata = this;
    // The device may pick its own rate (samples are decoded to it); format and channels are ours.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &spec_, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
      log::warn(kLog, "No audio output: {}", SDL_GetError());
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    return true;
  }

  uint32_t sample_rate() const override { return static_cast<uint32_t>(spec_.freq); }

  void start(Mixer& mixer) override {
    SDL_LockAudioDevice(device_);
    // Set before unpausing, so the first callback after it already finds a mixer.
    mixer_ = &mixer;
    SDL_UnlockAudioDevice(device_);
    SDL_PauseAudioDevice(device_, 0);
  }

  void stop() override {
    // Locking waits for a running callback; afterwards no callback touches the mixer.
    SDL_PauseAudioDevice(device_, 1);
    SDL_LockAudioDevice(device_);
    mixer_ = nullptr;
    SDL_UnlockAudioDevice(device_);
  }

  std::string describe() const override {
    const char* driver = SDL_GetCurrentAudioDriver();
    return fmt::format("{} ({} Hz, {} frames per callback)", driver ? driver : "unknown",
                       spec_.freq, spec_.samples);
  }

 private:
  static void callback(void* self, Uint8* stream, int length) {
    auto* output = static_cast<SdlOutput*>(self);
    // SDL gives the length in bytes: 4096 bytes are 512 stereo frames of 8 bytes.
    const auto frames =
        static_cast<uint32_t>(static_cast<size_t>(length) / (sizeof(float) * kChannels));
    if (output->mixer_) {
      output->mixer_->render(reinterpret_cast<float*>(stream), frames);
    } else {
      // SDL2 leaves filling the buffer to the callback, so silence has to be written too.
      SDL_memset(stream, 0, static_cast<size_t>(length));
    }
  }

  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec spec_{};
  Mixer* mixer_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioOutput> open_device_output(uint32_t preferred_rate) {
  auto output = std::make_unique<SdlOutput>();
  if (!output->open(preferred_rate)) return nullptr;
  return output;
}

}  // namespace engine::audio
