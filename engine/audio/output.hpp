#pragma once
// Where the mix goes: the sound device through SDL2 (its callback thread is the mixer thread),
// a null output that mixes at real-time pace on a thread of its own and throws the result
// away, or nothing at all when the owner renders by hand (tests, benchmarks).

#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/mixer.hpp"

namespace engine::audio {

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual uint32_t sample_rate() const = 0;
  // Starts calling `mixer` (which must outlive the output, or its stop).
  virtual void start(Mixer& mixer) = 0;
  // Stops calling the mixer; returns once no call is running.
  virtual void stop() = 0;
  virtual std::string describe() const = 0;
};

// The default sound device at `preferred_rate` (the device may choose another rate); null with
// the reason logged when no device can be opened.
std::unique_ptr<AudioOutput> open_device_output(uint32_t preferred_rate);

std::unique_ptr<AudioOutput> make_null_output(uint32_t sample_rate);

}  // namespace engine::audio
