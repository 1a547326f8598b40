#pragma once
// Frame-time diagnostics: the last frames' durations and a smoothed frame rate.

#include <cstddef>
#include <deque>

namespace engine {

class App;

struct FrameTimeDiagnostics {
  static constexpr size_t kHistory = 120;
  static constexpr double kSmoothing = 2.0 / (kHistory + 1);

  std::deque<double> frame_times_ms;  // newest last, at most kHistory
  double smoothed_frame_time_ms = 0.0;
  size_t frame_count = 0;

  double last_frame_time_ms() const { return frame_times_ms.empty() ? 0.0 : frame_times_ms.back(); }
  double average_frame_time_ms() const;
  double fps() const { return smoothed_frame_time_ms > 0.0 ? 1000.0 / smoothed_frame_time_ms : 0.0; }
};

struct FrameTimeDiagnosticsPlugin {
  void build(App& app) const;
};

}  // namespace engine
