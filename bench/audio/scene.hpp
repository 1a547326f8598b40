#pragma once
// The benchmark's scene, shared by both mixers: 64 looping mono sounds circling a listener at
// the origin, moved 60 times a second, mixed at 48 kHz for 10 s in 800-frame steps.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace bench {

inline constexpr int kVoices = 64;
inline constexpr uint32_t kRate = 48000;
inline constexpr double kSeconds = 10.0;
inline constexpr uint32_t kFramesPerUpdate = kRate / 60;
inline constexpr int kUpdates = static_cast<int>(kSeconds * 60);
inline constexpr float kVoiceGain = 0.1f;

// One second of a mono tone, different for each voice.
inline std::vector<float> voice_tone(int voice) {
  std::vector<float> tone(kRate);
  const double frequency = 110.0 * (1.0 + voice % 16) + voice;
  for (uint32_t i = 0; i < kRate; ++i) {
    tone[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * frequency * i / kRate));
  }
  return tone;
}

struct Position {
  float x, y, z;
};

// Where voice `voice` is at update `update`: on a ring 2 to 34 m out, turning slowly.
inline Position voice_position(int voice, int update) {
  const double angle = voice * 0.37 + update * 0.01 * (1 + voice % 3);
  const double radius = 2.0 + voice * 0.5;
  return {static_cast<float>(radius * std::cos(angle)), 1.0f,
          static_cast<float>(radius * std::sin(angle))};
}

// CPU time of the calling thread, in seconds.
double thread_cpu_seconds();

struct MixResult {
  double cpu_seconds = 0.0;  // for the whole 10 s
  double peak = 0.0;         // of the mix, to show both mixed something
  long allocations = -1;     // while mixing in the steady state; -1: not counted
};

MixResult mix_with_engine(bool with_meters);
MixResult mix_with_openal();

}  // namespace bench
