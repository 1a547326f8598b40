#pragma once
// Frame-time diagnostics: the last frames' durations and a smoothed frame rate.

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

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

// How long each system took in the last frame (a fixed-step system may run several times).
struct SystemTime {
  std::string schedule;
  std::string name;
  std::chrono::nanoseconds duration{0};
  int runs = 0;
};
struct SystemTimes {
  std::vector<SystemTime> last_frame;  // the systems that ran, grouped by schedule
};

// Frame times and, per system, the time of the last frame.
struct FrameTimeDiagnosticsPlugin {
  void build(App& app) const;
};

}  // namespace engine
