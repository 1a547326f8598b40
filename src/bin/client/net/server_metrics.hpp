#pragma once
// The server-metrics panel in the bottom-left corner, toggled with F6 while the cursor is
// captured: the server's latest performance sample as text and its last 60 tick durations as
// bars coloured by their share of the tick budget. Samples are kept whether shown or not.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/ecs/world.hpp"
#include "engine/ui/color.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"
#include "src/protocol/server_metrics.hpp"

namespace client::net {

inline constexpr std::size_t kTickHistory = 60;
inline constexpr float kMetricsGraphHeight = 30.0f;  // px

struct ServerMetricsState {
  std::vector<std::uint64_t> tick_history;  // microseconds; a ring of 60 after the first sample
  std::optional<quarvel::protocol::ServerPerformanceMetrics> latest;
  std::size_t history_index = 0;  // the slot written next, which holds the oldest sample
  bool visible = false;
};

struct ServerMetricsRoot {};
struct ServerMetricsText {};
struct ServerMetricsGraphContainer {};
struct ServerMetricsBar {
  std::size_t index = 0;  // 0 (oldest, left) to 59 (newest, right)
};

// Called by the receive loop for every sample; the first one fills the whole ring.
void record_server_metrics(ServerMetricsState& state,
                           quarvel::protocol::ServerPerformanceMetrics sample);

// The hidden panel; `setup_game` calls it on each entry into the game.
void spawn_server_metrics_overlay(engine::Commands& commands, const ui::hud::UiFonts& fonts);

void handle_server_metrics_input(engine::World& world);
void update_server_metrics_visibility(engine::World& world);
void update_server_metrics_text(engine::World& world);
void update_server_metrics_bars(engine::World& world);

// The panel's text for `sample`, written into `out`.
void format_server_metrics(const quarvel::protocol::ServerPerformanceMetrics& sample,
                           std::string& out);

// One bar: its height in px and its colour, for a tick of `value_us` against `budget_us` on a
// graph scaled to `scale_us`.
struct MetricsBarLook {
  float height = 1.0f;
  engine::ui::Color color;
};
MetricsBarLook metrics_bar_look(float value_us, float budget_us, float scale_us);

}  // namespace client::net
