/*
 * Samples the connection's figures into three ring buffers and shows them as a text block and
 * three bar charts. The key handler flips `visible` in `NetGraphState`, which the other systems
 * follow. The data system stores a sample at `write_index` and moves the index on; the bar system
 * takes a changed index as its cue to redraw, so it has to run after the data system to show a
 * sample in the same frame. While hidden nothing is sampled, so after reopening, older samples
 * stand beside new ones.
 */
#include "src/bin/client/ui/net_graph/net_graph.hpp"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "engine/app/diagnostics.hpp"
#include "engine/app/time.hpp"
#include "engine/log/log.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/panel_keys.hpp"
#include "src/bin/client/ui/ui_nodes.hpp"
#include "src/network/client_resources.hpp"
#include "src/network/network_tick.hpp"

namespace client::ui::net_graph {
namespace {

using engine::Entity;
using engine::render::Visibility;
using engine::ui::BackgroundColor;
using engine::ui::Color;
using engine::ui::Node;
using engine::ui::px;

constexpr std::string_view kLog = "client::ui::net_graph";
constexpr float kBarWidth = 2.0f;

// Ping is in milliseconds, loss in percent, and both traffic figures in bytes per second.
struct Figures {
  double ping = 0, loss = 0, in = 0, out = 0;
  bool connected = false;
};

// Without a connected client every figure is zero. Those zeros are still recorded as samples, so
// the charts sink to their lowest height during a disconnect. An `rtt` of 0.045 becomes 45 ms, and
// a `packet_loss` of 0.02 becomes 2 percent.
Figures network_figures(const engine::World& world) {
  const auto* client = world.get_resource<quarvel::network::NetworkClient>();
  if (!client || !client->is_connected()) return {};
  const auto& stats = client->stats();
  return {stats.rtt * 1000.0, stats.packet_loss * 100.0, stats.bytes_received_per_second,
          stats.bytes_sent_per_second, true};
}

// Any column above 1 gets the outgoing history, so the caller has to check the range first.
const std::array<float, kSamples>& history(const NetGraphState& state, std::uint8_t column) {
  switch (column) {
    case 0:
      return state.ping_history;
    case 1:
      return state.bytes_in_history;
    default:
      return state.bytes_out_history;
  }
}

// The floor keeps a quiet chart from blowing tiny values up to full height, and keeps the scale
// above zero for the division in `net_graph_bar_height`.
float peak(const std::array<float, kSamples>& samples, float floor) {
  return std::max(floor, *std::max_element(samples.begin(), samples.end()));
}

}  // namespace

// `scale` must be above zero. With a scale of 50, a value of 25 gives 40 * 0.5 = 20 px, a value of
// 80 is clamped to 40 px, and 0 still shows as 1 px.
float net_graph_bar_height(float value, float scale) {
  return std::max(1.0f, kBarColumnHeight * std::clamp(value / scale, 0.0f, 1.0f));
}

void spawn_net_graph_ui(engine::Commands& commands, const hud::UiFonts& fonts) {
  const Entity root =
      commands
          .spawn(Node{.position_type = engine::ui::PositionType::Absolute,
                      .flex_direction = engine::ui::FlexDirection::Column,
                      .align_items = engine::ui::AlignItems::End,
                      .row_gap = 4,
                      .padding = engine::ui::UiRect::all(px(8)),
                      .right = px(10),
                      .bottom = px(10)},
                 BackgroundColor{Color::srgba(0, 0, 0, 0.75f)}, Visibility::Hidden, NetGraphRoot{})
          .id();
  spawn_text(commands, root, Node{}, "", fonts.mono, 12, Color::srgb(0, 1, 0), NetGraphText{});
  const Entity container = spawn_child(
      commands, root, Node{.flex_direction = engine::ui::FlexDirection::Column, .row_gap = 2},
      NetGraphContainer{});
  const Color colours[] = {Color::srgba(1, 1, 0, 0.8f), Color::srgba(0, 1, 0, 0.8f),
                           Color::srgba(0, 1, 1, 0.8f)};
  // The column number picks the colour here and later the history and the scale, so all of these
  // must keep the same order.
  for (std::uint8_t column = 0; column < 3; ++column) {
    // Bars side by side standing on the bottom edge, each placed by itself: a sample moves
    // every bar, and placed bars are laid out far quicker than a row of flex items.
    const Entity bars =
        spawn_child(commands, container,
                    Node{.width = px(kBarWidth * kSamples), .height = px(kBarColumnHeight)});
    // The index fixes a bar's place for good: bar 0 is at 0 px and bar 127 at 254 px, in a chart
    // 256 px wide. New samples change heights, not positions.
    for (std::uint32_t index = 0; index < kSamples; ++index)
      spawn_child(commands, bars,
                  Node{.position_type = engine::ui::PositionType::Absolute,
                       .width = px(kBarWidth),
                       .height = px(1),
                       .left = px(kBarWidth * static_cast<float>(index)),
                       .bottom = px(0)},
                  BackgroundColor{colours[column]}, NetGraphBar{index, column});
  }
}

// Only the flag changes here; `update_net_graph_visibility` carries it over to the UI.
void handle_net_graph_input(engine::World& world) {
  if (!panel_key_pressed(world, engine::input::KeyCode::F4)) return;
  auto state = world.resource_mut<NetGraphState>();
  state->visible = !state.read().visible;
  engine::log::info(kLog, "Net graph: {}", on_off(state.read().visible));
}

void update_net_graph_data(engine::World& world) {
  if (!world.resource<NetGraphState>().visible) return;
  auto state = world.resource_mut<NetGraphState>();
  const Figures figures = network_figures(world);
  state->sample_timer += world.resource<engine::Time>().delta_seconds();
  // With frames of 0.02 s the timer reaches 0.06 on the third one, so samples are then 0.06 s
  // apart, not 0.05.
  const bool sample = state.read().sample_timer >= kSamplePeriod;
  if (sample) {
    state->sample_timer = 0.0f;  // the excess is dropped: at most one sample a frame
    const std::size_t slot = state.read().write_index;
    state->ping_history[slot] = static_cast<float>(figures.ping);
    state->bytes_in_history[slot] = static_cast<float>(figures.in);
    state->bytes_out_history[slot] = static_cast<float>(figures.out);
    // The index wraps from 127 to 0. Once moved on, it points at the oldest slot, which the bar
    // system relies on.
    state->write_index = (slot + 1) % kSamples;
  }
  // The text follows the samples: rewritten every frame it would be reshaped and laid out
  // 60 times a second for figures no one reads that fast.
  std::string& text = world.local<std::string>();
  // The text is empty only before its first fill, so the first frame shown writes it without
  // waiting for a sample. After reopening, the old text stays until the next sample.
  if (!sample && !text.empty()) return;
  // The start value 0.0 makes the sum run in double; an integer 0 would cut off the fraction at
  // every step.
  const auto& pings = state.read().ping_history;
  const double average = std::accumulate(pings.begin(), pings.end(), 0.0) / kSamples;

  // Both stay 0 until the diagnostics exist and have counted a frame.
  double fps = 0, frame_ms = 0;
  if (const auto* frames = world.get_resource<engine::FrameTimeDiagnostics>();
      frames && frames->frame_count > 0) {
    fps = frames->fps();
    frame_ms = frames->smoothed_frame_time_ms;
  }
  const auto* tick = world.get_resource<quarvel::network::NetworkTick>();
  // Formatted into a buffer the system keeps; the text is written only when it differs.
  text.clear();
  // Fixed field widths and the mono font keep the figures from shifting as their digits change.
  // Traffic is divided by 1024, so 2048 bytes per second reads 2.0 KB/s.
  fmt::format_to(std::back_inserter(text),
                 " fps: {:6.1f}  ms: {:5.2f}\nping: {:6.1f}  avg: {:5.1f}\nloss: {:5.1f}%  tick: "
                 "{:5}\nin: {:6.1f} KB/s\nout: {:6.1f} KB/s\nstatus: {}",
                 fps, frame_ms, figures.ping, average, figures.loss, tick ? tick->value : 0,
                 figures.in / 1024.0, figures.out / 1024.0,
                 figures.connected ? "connected" : "disconnected");
  for (auto [shown] : world.query<engine::ui::Text, engine::With<NetGraphText>>())
    if (shown.read().value != text) shown->value = text;
}

void update_net_graph_bars(engine::World& world) {
  const NetGraphState& state = world.resource<NetGraphState>();
  // The bars move only with a sample (or when shown again): other frames leave them alone.
  auto& drawn_at = world.local<std::optional<std::size_t>>();
  // Forgetting the drawn index forces a redraw when the graph is next shown, even if `write_index`
  // has not moved: an empty optional equals no index.
  if (!state.visible) {
    drawn_at.reset();
    return;
  }
  if (drawn_at == state.write_index) return;
  drawn_at = state.write_index;
  // The peaks are found once per redraw, not once per bar. The scales never fall below 50 ms for
  // ping and 1024 bytes per second for traffic.
  const float scales[] = {peak(state.ping_history, 50.0f), peak(state.bytes_in_history, 1024.0f),
                          peak(state.bytes_out_history, 1024.0f)};
  for (auto [node, bar] : world.query<Node, const NetGraphBar>()) {
    // Turns a place on screen into a ring slot. With `write_index` at 5, bar 0 reads slot 5, the
    // oldest, and bar 127 reads (127 + 5) % 128 = 4, the newest.
    const std::size_t slot = (bar.index + state.write_index) % kSamples;
    // A bar with an unknown column gets the 1 px minimum, and `scales` is not read out of bounds.
    const bool known = bar.column < 3;
    const engine::ui::Val height = px(net_graph_bar_height(
        known ? history(state, bar.column)[slot] : 0.0f, known ? scales[bar.column] : 1.0f));
    // Writing only a changed height spares the untouched bars a new layout.
    if (node.read().height != height) node->height = height;
  }
}

void update_net_graph_visibility(engine::World& world) {
  const bool visible = world.resource<NetGraphState>().visible;
  for (auto [visibility] : world.query<Visibility, engine::With<NetGraphRoot>>())
    visibility.set_if_neq(visible ? Visibility::Visible : Visibility::Hidden);
}

}  // namespace client::ui::net_graph
