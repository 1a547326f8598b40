/*
 * Turns the server's performance samples into a text block and a bar graph. Each sample goes into
 * a ring of tick durations and replaces `latest`, whether or not the panel is shown. The key
 * handler only flips `visible`; separate systems copy that to the root node and, while it is set,
 * refresh the text and bars from the stored state. The figures come from the server and may be
 * odd, so formatting and scaling allow for values that are not numbers.
 */
#include "src/bin/client/net/server_metrics.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include <fmt/format.h>

#include "engine/log/log.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/ui/kept_text.hpp"
#include "src/bin/client/ui/panel_keys.hpp"
#include "src/bin/client/ui/ui_nodes.hpp"

namespace client::net {
namespace {

using engine::Entity;
using engine::render::Visibility;
using engine::ui::BackgroundColor;
using engine::ui::Color;
using engine::ui::Node;
using engine::ui::px;
using quarvel::protocol::ServerPerformanceMetrics;

constexpr std::string_view kLog = "client::net::server_metrics";

// A figure right-aligned in `width` with `decimals`; the server's floats may be anything, so a
// value that is not finite reads "n/a" rather than "nan" or "inf".
void put_number(std::string& out, double value, int width, int decimals) {
  // The inner braces take width and decimals from the arguments: 16.667 with 6 and 2 becomes "
  // 16.67". A width of 0 adds no padding, and a longer figure is not cut.
  if (std::isfinite(value)) {
    fmt::format_to(std::back_inserter(out), "{:{}.{}f}", value, width, decimals);
  } else {
    fmt::format_to(std::back_inserter(out), "{:>{}}", "n/a", width);
  }
}

// Takes the load in percent: a full circle below 50, a half circle from 50 to below 80, an empty
// one from 80 up.
std::string_view load_glyph(float load) {
  if (load < 50.0f) return "\u25CF";
  if (load < 80.0f) return "\u25D0";
  return "\u25CB";  // also a load that is not a number
}

// Seconds cut to whole ones: negative or not a number gives 0, too large the largest.
std::uint64_t whole_seconds(double seconds) {
  // Written as a negated test so that a value that is not a number, for which every comparison is
  // false, ends here too.
  if (!(seconds > 0.0)) return 0;
  // The limit is 2^64, one past the largest result. Converting a double that does not fit is
  // undefined, so it is caught before the cast, infinity included.
  if (seconds >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(seconds);
}

// Leading units that are zero are left out, inner ones are kept: 45 gives "45s", 125 gives "2m 5s"
// and 3600 gives "1h 0m 0s".
void put_uptime(std::string& out, double uptime_secs) {
  const std::uint64_t s = whole_seconds(uptime_secs);
  const std::uint64_t h = s / 3600, mi = (s % 3600) / 60, se = s % 60;
  auto to = std::back_inserter(out);
  if (s >= 3600) {
    fmt::format_to(to, "{}h {}m {}s", h, mi, se);
  } else if (s >= 60) {
    fmt::format_to(to, "{}m {}s", mi, se);
  } else {
    fmt::format_to(to, "{}s", se);
  }
}

// The callers choose the counts so that every heading is 30 characters wide: "Timing" is 11 + 1 +
// 6 + 1 + 11, "Network" 11 + 1 + 7 + 1 + 10. The line character takes several bytes in UTF-8, so
// it is appended as a string.
void put_rule(std::string& out, int before, std::string_view word, int after) {
  for (int i = 0; i < before; ++i) out += "\u2500";
  out += ' ';
  out += word;
  out += ' ';
  for (int i = 0; i < after; ++i) out += "\u2500";
}

float ms(std::uint64_t us) {
  return static_cast<float>(us) / 1000.0f;
}

}  // namespace

void record_server_metrics(ServerMetricsState& state, ServerPerformanceMetrics sample) {
  // Read before `sample` is moved from at the end.
  const std::uint64_t value = sample.tick_duration_us;
  // On an empty ring this fills all 60 slots with the first value, so the graph starts level
  // instead of climbing from zero.
  if (state.tick_history.size() < kTickHistory) state.tick_history.resize(kTickHistory, value);
  state.tick_history[state.history_index] = value;
  // Slot 59 is followed by slot 0. After the step the index names the oldest value, which is where
  // the bars start reading.
  state.history_index = (state.history_index + 1) % kTickHistory;
  state.latest = std::move(sample);
}

void format_server_metrics(const ServerPerformanceMetrics& m, std::string& out) {
  const float avg_ms = ms(m.tick_duration_us);
  const float budget_ms = 1000.0f / m.target_tick_rate;
  // The average tick as a percentage of the time one tick may take: at 50 Hz the budget is 20 ms,
  // so 12000 µs is 12 ms and a load of 60.
  const float load = avg_ms / budget_ms * 100.0f;
  // The iterator appends to `out` itself, so `format_to` and the helpers can take turns writing
  // and the text stays in order.
  auto to = std::back_inserter(out);
  out.clear();
  put_rule(out, 11, "Timing", 11);
  out += "\n  tick avg: ";
  put_number(out, avg_ms, 6, 2);
  fmt::format_to(to, " ms  {}\ntick max: ", load_glyph(load));
  put_number(out, ms(m.tick_duration_max_us), 6, 2);
  out += " ms\nbudget: ";
  put_number(out, load, 6, 1);
  out += "%\ntickrate: ";
  put_number(out, m.actual_tick_rate, 5, 1);
  out += " / ";
  put_number(out, m.target_tick_rate, 0, 0);
  out += " Hz\n\n";
  put_rule(out, 9, "Subsystems", 9);
  out += "\n  physics:   ";
  put_number(out, ms(m.physics_duration_us), 6, 2);
  out += " ms\nscripting: ";
  put_number(out, ms(m.scripting_duration_us), 6, 2);
  out += " ms\nnetwork:   ";
  put_number(out, ms(m.network_duration_us), 6, 2);
  out += " ms\nbroadcast: ";
  put_number(out, ms(m.broadcast_duration_us), 6, 2);
  out += " ms\n\n";
  put_rule(out, 11, "Counts", 11);
  fmt::format_to(to, "\n  players: {:6}\nobjects: {:6}\nphysics: {:6}\neffects: {:6}\nentities: {:6}\n\n",
                 m.player_count, m.world_object_count, m.physics_body_count,
                 m.active_effects_count, m.entity_count);
  put_rule(out, 11, "Network", 10);
  out += "\n  msg in:  ";
  put_number(out, m.messages_received_per_sec, 6, 0);
  out += " /s\nmsg out: ";
  put_number(out, m.messages_sent_per_sec, 6, 0);
  out += " /s\nrecv:    ";
  put_number(out, m.bytes_received_per_sec / 1024.0f, 6, 1);
  out += " KB/s\nsend:    ";
  put_number(out, m.bytes_sent_per_sec / 1024.0f, 6, 1);
  out += " KB/s\n\n";
  put_rule(out, 10, "Server", 12);
  fmt::format_to(to, "\n  tick: {}\nuptime: ", m.current_tick);
  put_uptime(out, m.uptime_secs);
}

MetricsBarLook metrics_bar_look(float value_us, float budget_us, float scale_us) {
  float share = value_us / scale_us;
  // The negated test also turns a share that is not a number into 0, before `min` and `max` see
  // it.
  if (!(share >= 0.0f)) share = 0.0f;
  // Colour follows the budget while height follows the scale. With a value of 10000, a budget of
  // 20000 and a scale of 40000, the bar is a quarter of 30 px, 7.5 px, and its ratio of 0.5 is
  // already yellow.
  const float r = value_us / budget_us;
  Color color = Color::srgba(1.0f, 0.2f, 0.2f, 0.9f);  // over budget, or no budget to compare
  if (r < 0.5f) {
    color = Color::srgba(0.2f, 0.9f, 0.3f, 0.9f);
  } else if (r < 0.8f) {
    color = Color::srgba(1.0f, 0.8f, 0.0f, 0.9f);
  } else if (r < 1.0f) {
    color = Color::srgba(1.0f, 0.5f, 0.0f, 0.9f);
  }
  // Full height is the ceiling, and at least 1 px remains so that an idle tick still shows.
  return {std::max(std::min(share, 1.0f) * kMetricsGraphHeight, 1.0f), color};
}

void spawn_server_metrics_overlay(engine::Commands& commands, const ui::hud::UiFonts& fonts) {
  using namespace engine::ui;
  const Entity root =
      commands
          .spawn(Node{.position_type = PositionType::Absolute,
                      .flex_direction = FlexDirection::Column,
                      .align_items = AlignItems::Start,
                      .row_gap = 4,
                      .padding = UiRect::all(px(8)),
                      .left = px(10),
                      .bottom = px(10)},
                 BackgroundColor{Color::srgba(0, 0, 0, 0.75f)}, Visibility::Hidden,
                 // Over the chat and the version line, which share its corner.
                 ZIndex{1}, ServerMetricsRoot{})
          .id();
  ui::spawn_text(commands, root, Node{}, "SERVER METRICS", fonts.mono, 12,
                 Color::srgb(1.0f, 0.8f, 0.0f));
  // This placeholder stays until the first sample arrives, because the text system writes nothing
  // before then.
  ui::spawn_text(commands, root, Node{}, "Waiting for data...", fonts.mono, 12,
                 Color::srgb(0.0f, 1.0f, 0.5f), ServerMetricsText{});
  ui::spawn_text(commands, root, Node{}, "Tick Duration (\u03BCs)", fonts.mono, 12,
                 Color::srgb(0.7f, 0.7f, 0.7f));
  // The fixed height with items aligned to the end makes the bars stand on a common base and grow
  // upwards.
  const Entity graph = ui::spawn_child(
      commands, root,
      Node{.flex_direction = FlexDirection::Row, .align_items = AlignItems::End,
           .height = px(kMetricsGraphHeight)},
      ServerMetricsGraphContainer{});
  // The row lays its children out in spawn order, so index 0 must come first to be the leftmost
  // bar.
  for (std::size_t index = 0; index < kTickHistory; ++index)
    ui::spawn_child(commands, graph,
                    Node{.margin = UiRect::px(0.5f, 0.5f, 0, 0), .width = px(3), .height = px(1)},
                    BackgroundColor{Color::srgb(1.0f, 0.6f, 0.0f)}, ServerMetricsBar{index});
  ui::spawn_text(commands, root, Node{}, "F6 to toggle", fonts.mono, 10,
                 Color::srgb(0.5f, 0.5f, 0.5f));
}

void handle_server_metrics_input(engine::World& world) {
  if (!ui::panel_key_pressed(world, engine::input::KeyCode::F6)) return;
  auto state = world.resource_mut<ServerMetricsState>();
  state->visible = !state.read().visible;
  engine::log::info(kLog, "Server metrics: {}", ui::on_off(state.read().visible));
}

void update_server_metrics_visibility(engine::World& world) {
  const bool visible = world.resource<ServerMetricsState>().visible;
  // Written only when it differs, so an unchanged panel is not marked as changed every frame.
  for (auto [visibility] : world.query<Visibility, engine::With<ServerMetricsRoot>>())
    visibility.set_if_neq(visible ? Visibility::Visible : Visibility::Hidden);
}

void update_server_metrics_text(engine::World& world) {
  const ServerMetricsState& state = world.resource<ServerMetricsState>();
  // A hidden panel costs no formatting; once shown, it is filled from the latest sample on the
  // next run.
  if (!state.visible || !state.latest) return;
  // Built in a buffer the system keeps; a text is written only when it differs.
  std::string& text = ui::cleared_panel_text(world.local<std::string>());
  format_server_metrics(*state.latest, text);
  for (auto [shown] : world.query<engine::ui::Text, engine::With<ServerMetricsText>>())
    ui::write_panel_text(shown, text);
}

void update_server_metrics_bars(engine::World& world) {
  const ServerMetricsState& state = world.resource<ServerMetricsState>();
  if (!state.visible || state.tick_history.empty() || !state.latest) return;
  const float peak =
      static_cast<float>(*std::max_element(state.tick_history.begin(), state.tick_history.end()));
  // Microseconds per tick, the unit of the history: 50 Hz gives 20000.
  const float budget_us = 1000.0f / state.latest->target_tick_rate * 1000.0f;
  // fmax passes over a budget that is not a number, so the scale stays finite or infinite.
  const float scale = std::fmax(std::fmax(budget_us, peak), 1000.0f);
  for (auto [node, background, bar] :
       world.query<Node, BackgroundColor, const ServerMetricsBar>()) {
    // Bar 0 reads the oldest slot. With `history_index` at 5, bar 0 shows slot 5 and bar 59 shows
    // slot 64 % 60 = 4, the newest.
    const std::size_t slot = (state.history_index + bar.index) % kTickHistory;
    const float value =
        slot < state.tick_history.size() ? static_cast<float>(state.tick_history[slot]) : 0.0f;
    const MetricsBarLook look = metrics_bar_look(value, budget_us, scale);
    // Compared through `read` first, so a bar whose height stays the same is not marked as
    // changed.
    if (node.read().height != px(look.height)) node->height = px(look.height);
    background.set_if_neq(BackgroundColor{look.color});
  }
}

}  // namespace client::net
