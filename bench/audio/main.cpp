// bench_audio: 64 looping spatial voices at 48 kHz mixed for 10 s offline, by our engine and
// by OpenAL Soft's loopback device in the same run; CPU time per second of audio (the best of
// three runs each), and the allocations our mixer made while mixing (the target is none).

#include <fmt/format.h>

#include "bench/audio/scene.hpp"
#include "engine/log/log.hpp"

int main() {
  engine::log::set_filter("warn");
  using namespace bench;
  auto per_second = [](const MixResult& result) { return result.cpu_seconds / kSeconds * 1e3; };
  // Each mixer runs four times in turn and its fastest run counts: the first warms caches and
  // pages, and the least disturbed of the others is the fairest on a busy machine.
  auto faster = [](const MixResult& a, const MixResult& b) {
    return a.cpu_seconds < 0.0 || b.cpu_seconds < a.cpu_seconds ? b : a;
  };
  MixResult engine{.cpu_seconds = -1.0}, metered{.cpu_seconds = -1.0}, openal{.cpu_seconds = -1.0};
  for (int run = 0; run < 4; ++run) {
    const MixResult e = mix_with_engine(false);
    const MixResult m = mix_with_engine(true);
    const MixResult o = mix_with_openal();
    if (run == 0) continue;
    engine = faster(engine, e);
    metered = faster(metered, m);
    openal = faster(openal, o);
  }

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
