/*
 * Plays the shared scene through the audio engine and reports what mixing it costs. The graph and
 * its looping voices are built first and one block is rendered; only then do the clock and the
 * allocation counter start, so set-up stays out of the figures. Each update then moves the voices,
 * renders one block and folds it into the peak. The thread clock defined here times the OpenAL
 * mixer too.
 */
#include <algorithm>
#include <ctime>

#include "bench/audio/scene.hpp"
#include "engine/audio/audio_engine.hpp"
#include "tests/support/allocation_counter/allocation_counter.hpp"

namespace bench {

double thread_cpu_seconds() {
  timespec now{};
  // Counts only time this thread runs on a CPU, so waiting and work on other threads are left out.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

MixResult mix_with_engine(bool with_meters) {
  using namespace engine::audio;
  AudioEngine engine({.output = OutputKind::Manual, .sample_rate = kRate, .voice_limit = 128});
  // The game's shape: voices into a bus, through its volume node to the main bus.
  NodeId bus = engine.add_bus();
  NodeId volume = *engine.add_volume({.volume = Volume::linear(0.5f)});
  engine.connect(volume, engine.main_bus());
  if (with_meters) {
    NodeId meter = engine.add_meter();
    engine.connect(bus, meter);
    engine.connect(meter, volume);
    // With the meter between bus and volume these make four; they branch off the main bus and feed
    // nothing.
    for (int i = 0; i < 3; ++i) engine.connect(engine.main_bus(), engine.add_meter());
  } else {
    engine.connect(bus, volume);
  }

  const SpatialPanner panner{};
  std::vector<NodeId> voices;
  for (int v = 0; v < kVoices; ++v) {
    auto sample = std::make_shared<SampleData>(SampleData{kRate, 1, voice_tone(v)});
    const Position p = voice_position(v, 0);
    voices.push_back(
        *engine.add_sampler({.sample = sample,
                             .loop = true,
                             .chain_volume = VolumeSettings{.volume = Volume::linear(kVoiceGain)},
                             .spatial = spatial_gains(panner, {p.x, p.y, p.z})}));
    engine.connect(voices.back(), bus);
  }

  std::vector<float> block(kFramesPerUpdate * kChannels);
  engine.render(block);  // settles the graph
  MixResult result;
  const double start = thread_cpu_seconds();
  test::start_counting_allocations();
  for (int update = 1; update <= kUpdates; ++update) {
    for (int v = 0; v < kVoices; ++v) {
      const Position p = voice_position(v, update);
      engine.set_spatial_gains(voices[v], *spatial_gains(panner, {p.x, p.y, p.z}));
    }
    engine.render(block);
    // The peak scan falls inside the timed span, as it does in the OpenAL mixer, so it burdens
    // both equally.
    for (float value : block)
      result.peak = std::max(result.peak, static_cast<double>(std::abs(value)));
  }
  result.allocations = test::stop_counting_allocations();
  result.cpu_seconds = thread_cpu_seconds() - start;
  return result;
}

}  // namespace bench
