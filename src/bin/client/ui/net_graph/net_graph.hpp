#pragma once
// The network graph in the bottom-right corner, toggled with F4 while the cursor is captured:
// frame rate and time, ping, loss, tick and traffic as text, and bar charts of the last 128
// samples of ping, incoming and outgoing traffic, one sample every 0.05 s of game time.

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/ecs/world.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"

namespace client::ui::net_graph {

inline constexpr std::size_t kSamples = 128;
inline constexpr float kSamplePeriod = 0.05f;  // seconds
inline constexpr float kBarColumnHeight = 40.0f;

struct NetGraphState {
  std::array<float, kSamples> ping_history{};       // milliseconds
  std::array<float, kSamples> bytes_in_history{};   // bytes per second
  std::array<float, kSamples> bytes_out_history{};  // bytes per second
  std::size_t write_index = 0;                      // the slot the next sample goes to
  float sample_timer = 0.0f;                        // seconds since the last sample
  bool visible = false;
};

struct NetGraphBar {
  std::uint32_t index = 0;  // 0 (oldest, left) to 127 (newest, right)
  std::uint8_t column = 0;  // 0 ping, 1 incoming, 2 outgoing
};

struct NetGraphRoot {};
struct NetGraphText {};
struct NetGraphContainer {};

void spawn_net_graph_ui(engine::Commands& commands, const hud::UiFonts& fonts);

void handle_net_graph_input(engine::World& world);
// While shown: a sample when its time has come, and the text.
void update_net_graph_data(engine::World& world);
// While shown: each bar's height from its sample and its column's peak.
void update_net_graph_bars(engine::World& world);
void update_net_graph_visibility(engine::World& world);

// A bar's height in pixels for a sample of `value` in a column whose scale is `scale`: up to
// the column's height, and never below one pixel.
float net_graph_bar_height(float value, float scale);

}  // namespace client::ui::net_graph
