#include "src/bin/client/systems/debug_text_placement.hpp"

#include <algorithm>

#include "engine/ui/computed_node.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/audio/debug_ui.hpp"
#include "src/bin/client/net/server_metrics.hpp"
#include "src/bin/client/systems/debug_overlay.hpp"

namespace client::systems {
namespace {

constexpr float kEdge = 10.0f;  // from the window's left edge, and between the text and a panel

// The panel's box of the last layout: it is laid out while hidden too, so the text is in its
// place from the frame the panel shows.
template <class Root>
void keep_right_of(engine::World& world, bool shown, float& left) {
  if (!shown) return;
  for (auto [panel] : world.query<const engine::ui::ComputedNode, engine::With<Root>>())
    left = std::max(left, panel.rect().max.x + kEdge);
}

}  // namespace

void place_debug_info_text(engine::World& world) {
  float left = kEdge;
  if (const auto* metrics = world.get_resource<net::ServerMetricsState>())
    keep_right_of<net::ServerMetricsRoot>(world, metrics->visible, left);
  if (const auto* audio = world.get_resource<audio::AudioDebugState>())
    keep_right_of<audio::AudioDebugRoot>(world, audio->visible, left);
  for (auto [node] : world.query<engine::ui::Node, engine::With<DebugInfoText>>())
    if (node.read().left != engine::ui::px(left)) node->left = engine::ui::px(left);
}

}  // namespace client::systems
