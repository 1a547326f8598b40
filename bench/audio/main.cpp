// bench_audio: 64 looping spatial voices at 48 kHz mixed for 10 s offline, by our engine and
// by OpenAL Soft's loopback device in the same run; CPU time per second of audio, and the
// allocations our mixer made while mixing (the target is none).

#include <fmt/format.h>

#include "bench/audio/scene.hpp"
#include "engine/log/log.hpp"

int main() {
  engine::log::set_filter("warn");
  using namespace bench;
  auto per_second = [](const MixResult& result) { return result.cpu_seconds / kSeconds * 1e3; };
  // Each mixer runs twice; the second run counts (caches and pages warmed alike).
  mix_with_engine(false);
  const MixResult engine = mix_with_engine(false);
  const MixResult metered = mix_with_engine(true);
  mix_with_openal();
  const MixResult openal = mix_with_openal();

  fmt::print("{} looping spatial voices, {} s at {} Hz\n", kVoices, kSeconds, kRate);
  fmt::print("engine:                {:7.2f} ms CPU per second of audio (peak {:.3f})\n",
             per_second(engine), engine.peak);
  fmt::print("engine with 4 meters:  {:7.2f} ms CPU per second of audio\n", per_second(metered));
  fmt::print("OpenAL Soft loopback:  {:7.2f} ms CPU per second of audio (peak {:.3f})\n",
             per_second(openal), openal.peak);
  fmt::print("allocations while mixing: {} (with meters: {})\n", engine.allocations,
             metered.allocations);
  if (openal.cpu_seconds > 0.0) {
    fmt::print("ratio {:.2f} (engine CPU / OpenAL Soft CPU)\n",
               engine.cpu_seconds / openal.cpu_seconds);
  }
  return 0;
}
