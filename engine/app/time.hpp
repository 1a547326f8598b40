#pragma once
// Clocks. Real time is what the wall clock (or a test) says; virtual time follows it, capped
// at a maximum delta per frame so a long stall does not flood the fixed-step loop; fixed
// time advances in equal steps taken from the virtual time accumulated. `Time` is the clock
// of the running schedule: virtual in frame schedules, fixed inside the fixed-step loop.

#include <chrono>
#include <optional>

namespace engine {

using Duration = std::chrono::nanoseconds;

inline double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

struct Time {
  Duration delta{0};
  Duration elapsed{0};
  float delta_seconds() const { return static_cast<float>(seconds(delta)); }
  double elapsed_seconds() const { return seconds(elapsed); }
};

struct RealTime {
  Duration delta{0};
  Duration elapsed{0};
  std::optional<std::chrono::steady_clock::time_point> last_update;
};

struct VirtualTime {
  Duration delta{0};
  Duration elapsed{0};
  bool paused = false;

  Duration max_delta() const { return max_delta_; }
  // Refuses a maximum of zero or less (time would stand still): logs, keeps the old value and
  // returns false.
  bool set_max_delta(Duration max_delta);

 private:
  Duration max_delta_ = std::chrono::milliseconds(250);
};

struct FixedTime {
  Duration timestep = std::chrono::nanoseconds(1'000'000'000 / 64);
  // Virtual time accumulated and not yet taken by a step.
  Duration overstep{0};
  Duration delta{0};
  Duration elapsed{0};

  static FixedTime from_hz(double hz) {
    FixedTime time;
    time.timestep = Duration(static_cast<Duration::rep>(1e9 / hz));
    return time;
  }
};

// How a frame learns its duration: from the wall clock, or a fixed amount a test chooses.
struct TimeUpdateStrategy {
  std::optional<Duration> manual;
};

}  // namespace engine
