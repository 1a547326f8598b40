#pragma once
// Frame-time diagnostics: the last frames' durations and a smoothed frame rate.

#include <chrono>
#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/app/sample_window.hpp"

namespace engine {

class App;

struct FrameTimeDiagnostics {
  static constexpr size_t kHistory = 120;
  static constexpr double kSmoothing = 2.0 / (kHistory + 1);

  SampleWindow<double> frame_times_ms{kHistory};  // newest last
  double smoothed_frame_time_ms = 0.0;
  size_t frame_count = 0;

  double last_frame_time_ms() const { return frame_times_ms.empty() ? 0.0 : frame_times_ms.back(); }
  double average_frame_time_ms() const;
  double fps() const {
    return smoothed_frame_time_ms > 0.0 ? 1000.0 / smoothed_frame_time_ms : 0.0;
  }
};

// How long each system took in the last frame (a fixed-step system may run several times). The
// names view the app's own schedule and system names, so they stay valid while the app lives and
// cost nothing per frame.
struct SystemTime {
  std::string_view schedule;
  std::string_view name;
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
