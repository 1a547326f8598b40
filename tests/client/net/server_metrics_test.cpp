/*
 * Checks how samples of server performance are kept, printed and drawn as bars, by calling the
 * functions directly without a running client. A sample goes into a ring of 60 tick times and is
 * held as the latest; the formatter turns one into a block of text, and the bar function turns a
 * value, a budget and a scale into a height and a colour. Times are in microseconds, and the
 * budget is one second divided by the target tick rate, about 16667 at 60 Hz. Much of the input is
 * extreme on purpose: zero rates, NaN, infinity and negative or huge uptimes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "src/bin/client/net/server_metrics.hpp"

namespace {

using client::net::format_server_metrics;
using client::net::metrics_bar_look;
using client::net::ServerMetricsState;
using engine::ui::Color;
using quarvel::protocol::ServerPerformanceMetrics;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

ServerPerformanceMetrics sample(std::uint64_t tick_us) {
  ServerPerformanceMetrics m;
  m.tick_duration_us = tick_us;
  m.target_tick_rate = 60;
  return m;
}

// The string starts with old content, so a formatter that appended instead of replacing would fail
// the comparison of the whole text.
std::string text_of(const ServerPerformanceMetrics& m) {
  std::string out = "left over";
  format_server_metrics(m, out);
  return out;
}

// The line of `text` that starts with `prefix` (after the two blanks of a first line).
std::string line_with(const std::string& text, std::string_view prefix) {
  std::size_t at = text.find(prefix);
  if (at == std::string::npos) return "<missing " + std::string(prefix) + ">";
  // On the last line find gives npos, and the count is then still larger than what is left, so
  // substr runs to the end of the text.
  return text.substr(at, text.find('\n', at) - at);
}

TEST(ServerMetricsRecord, TheFirstSampleFillsTheRingAndLaterOnesOverwriteTheOldest) {
  ServerMetricsState state;
  client::net::record_server_metrics(state, sample(500));
  ASSERT_EQ(state.tick_history.size(), 60u);
  EXPECT_EQ(state.history_index, 1u);
  for (std::uint64_t value : state.tick_history) EXPECT_EQ(value, 500u);
  // Ticks 1 to 59 go to slots 1 to 59, tick 60 goes to slot 0, and the index ends at 1 again,
  // pointing at the oldest entry.
  for (std::uint64_t tick = 1; tick <= 60; ++tick) client::net::record_server_metrics(state, sample(tick));
  EXPECT_EQ(state.history_index, 1u);
  EXPECT_EQ(state.tick_history[0], 60u);  // the 60th later sample wrapped round
  EXPECT_EQ(state.tick_history[1], 1u);   // the oldest, shown first
  EXPECT_EQ(state.latest->tick_duration_us, 60u);
}

TEST(ServerMetricsText, EveryLineInItsPlace) {
  ServerPerformanceMetrics m;
  // 2000 of 16667 microseconds is the 12.0% of the budget line. The 7 microseconds of broadcast
  // are 0.007 ms and round up to 0.01.
  m.tick_duration_us = 2000;
  m.tick_duration_max_us = 3456;
  m.physics_duration_us = 1000;
  m.scripting_duration_us = 250;
  m.network_duration_us = 130;
  m.broadcast_duration_us = 7;
  m.player_count = 2;
  m.world_object_count = 12;
  m.physics_body_count = 14;
  m.active_effects_count = 0;
  m.entity_count = 12345678;  // wider than the field: printed whole
  m.messages_received_per_sec = 120.4f;
  m.messages_sent_per_sec = 240.6f;
  // A kilobyte is 1024 bytes here: 2048 gives 2.0 and 1536 gives 1.5.
  m.bytes_received_per_sec = 2048;
  m.bytes_sent_per_sec = 1536;
  // The fraction is dropped, not rounded: 3725 = 3600 + 2 * 60 + 5.
  m.uptime_secs = 3725.9;
  m.current_tick = 987654;
  m.target_tick_rate = 60;
  m.actual_tick_rate = 59.94f;
  EXPECT_EQ(text_of(m),
            "─────────── Timing ───────────\n"
            "  tick avg:   2.00 ms  ●\n"
            "tick max:   3.46 ms\n"
            "budget:   12.0%\n"
            "tickrate:  59.9 / 60 Hz\n"
            "\n"
            "───────── Subsystems ─────────\n"
            "  physics:     1.00 ms\n"
            "scripting:   0.25 ms\n"
            "network:     0.13 ms\n"
            "broadcast:   0.01 ms\n"
            "\n"
            "─────────── Counts ───────────\n"
            "  players:      2\n"
            "objects:     12\n"
            "physics:     14\n"
            "effects:      0\n"
            "entities: 12345678\n"
            "\n"
            "─────────── Network ──────────\n"
            "  msg in:     120 /s\n"
            "msg out:    241 /s\n"
            "recv:       2.0 KB/s\n"
            "send:       1.5 KB/s\n"
            "\n"
            "────────── Server ────────────\n"
            "  tick: 987654\n"
            "uptime: 1h 2m 5s");
}

TEST(ServerMetricsText, LoadGlyphAndUptimeForms) {
  struct Case {
    std::uint64_t tick_us;
    float target;
    double uptime;
    const char* load_line;
    const char* glyph;
    const char* uptime_line;
  };
  // 8334 and 13334 lie just above 50% and 80% of the budget, where the glyph changes. The uptime
  // of 1e30 is held at the largest unsigned 64-bit number of seconds, which is 5124095576030431
  // hours and 15 seconds.
  const Case cases[] = {
      {8334, 60, 59.9, "budget:   50.0%", "◐", "uptime: 59s"},
      {13334, 60, 61, "budget:   80.0%", "○", "uptime: 1m 1s"},
      {0, 60, 3600, "budget:    0.0%", "●", "uptime: 1h 0m 0s"},
      // No tick rate: the budget is endless and the load nothing.
      {2000, 0, -5, "budget:    0.0%", "●", "uptime: 0s"},
      // A rate that is not a number gives no load to print, only the worst glyph.
      {2000, kNaN, std::nan(""), "budget:    n/a%", "○", "uptime: 0s"},
      {2000, 60, 1e30, "budget:   12.0%", "●", "uptime: 5124095576030431h 0m 15s"},
  };
  for (const Case& c : cases) {
    ServerPerformanceMetrics m = sample(c.tick_us);
    m.target_tick_rate = c.target;
    m.uptime_secs = c.uptime;
    const std::string text = text_of(m);
    EXPECT_EQ(line_with(text, "budget:"), c.load_line) << c.tick_us << " at " << c.target;
    // The label takes 9 characters, the number 7 and the unit 3, so position 20 is the second of
    // the two blanks before the glyph.
    EXPECT_EQ(line_with(text, "tick avg:").substr(20), std::string(" ") + c.glyph);
    EXPECT_EQ(line_with(text, "uptime:"), c.uptime_line);
  }
}

TEST(ServerMetricsText, FiguresThatAreNotFiniteNeverReachTheText) {
  ServerPerformanceMetrics m = sample(2000);
  m.target_tick_rate = kInf;
  m.actual_tick_rate = kNaN;
  m.messages_received_per_sec = -kInf;
  m.bytes_sent_per_sec = kNaN;
  const std::string text = text_of(m);
  // The whole text can be searched because no label contains these letters.
  EXPECT_EQ(text.find("nan"), std::string::npos) << text;
  EXPECT_EQ(text.find("inf"), std::string::npos) << text;
  EXPECT_EQ(line_with(text, "tickrate:"), "tickrate:   n/a / n/a Hz");
  EXPECT_EQ(line_with(text, "msg in:"), "msg in:     n/a /s");
}

TEST(ServerMetricsBars, HeightAndColourByShareOfTheBudget) {
  const Color green = Color::srgba(0.2f, 0.9f, 0.3f, 0.9f);
  const Color yellow = Color::srgba(1.0f, 0.8f, 0.0f, 0.9f);
  const Color orange = Color::srgba(1.0f, 0.5f, 0.0f, 0.9f);
  const Color red = Color::srgba(1.0f, 0.2f, 0.2f, 0.9f);
  const float budget = 1000.0f / 60.0f * 1000.0f;
  struct Case {
    float value, budget, scale, height;
    Color color;
  };
  // The height is 30 * value / scale, kept between 1 and 30: 2000 / 16667 * 30 = 3.6. The colour
  // goes by value / budget instead, changing at 0.5, 0.8 and 1, so a taller scale shrinks a bar
  // without altering its colour.
  const Case cases[] = {
      {2000, budget, budget, 3.6f, green},
      {budget / 2, budget, budget, 15.0f, yellow},  // half is not below half
      {budget * 0.8f, budget, budget, 24.0f, orange},
      {budget, budget, budget, 30.0f, red},
      {2 * budget, budget, 2 * budget, 30.0f, red},  // the peak sets the scale
      {10, budget, budget, 1.0f, green},             // never below a pixel
      {2000, kInf, kInf, 1.0f, green},               // no tick rate
      {2000, kNaN, 2000, 30.0f, red},                // a rate that is not a number
  };
  for (const Case& c : cases) {
    const auto look = metrics_bar_look(c.value, c.budget, c.scale);
    EXPECT_NEAR(look.height, c.height, 1e-4f) << c.value;
    EXPECT_EQ(look.color, c.color) << c.value;
  }
}

}  // namespace
