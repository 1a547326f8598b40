/*
 * Records each frame's real duration in a sliding window and a smoothed average, through a system
 * that the plugin adds to the Last schedule.
 */
#include "engine/app/diagnostics.hpp"

#include <numeric>

#include "engine/app/app.hpp"

namespace engine {

double FrameTimeDiagnostics::average_frame_time_ms() const {
  if (frame_times_ms.empty()) return 0.0;
  return std::accumulate(frame_times_ms.begin(), frame_times_ms.end(), 0.0) /
         static_cast<double>(frame_times_ms.size());
}

namespace {

void record_frame_time(World& world) {
  double frame_ms = seconds(world.resource<RealTime>().delta) * 1000.0;
  auto diagnostics = world.resource_mut<FrameTimeDiagnostics>();
  diagnostics->frame_times_ms.push_back(frame_ms);
  double& smoothed = diagnostics->smoothed_frame_time_ms;
  // The first sample seeds the average, so it doesn't climb from zero. Later frames close 2/121 of
  // the gap: from 16 ms, a 28.1 ms frame gives 16.2 ms.
  smoothed = diagnostics->frame_count == 0
                 ? frame_ms
                 : smoothed + FrameTimeDiagnostics::kSmoothing * (frame_ms - smoothed);
  ++diagnostics->frame_count;
}

}  // namespace

void FrameTimeDiagnosticsPlugin::build(App& app) const {
  app.init_resource<FrameTimeDiagnostics>();
  app.init_resource<SystemTimes>();
  app.add_systems(Last, system<record_frame_time>());
}

}  // namespace engine
