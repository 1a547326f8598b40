#include "src/bin/client/ui/hud/hud.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "engine/assets/asset_server.hpp"
#include "engine/log/log.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/viewport.hpp"
#include "src/bin/client/despawn_all.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/hud/disconnect_screen.hpp"
#include "src/bin/client/ui/hud/pause_menu.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"

namespace client::ui::hud {
namespace {

using engine::ui::Color;
using engine::ui::Node;
using engine::ui::PositionType;

constexpr std::string_view kLog = "client::ui::hud";

// Each line keeps this far from the window's edges; a line longer than the window is wide
// wraps (a server's version or shutdown reason runs to 256 bytes).
constexpr float kStatusMargin = 16.0f;
constexpr float kVersionMargin = 12.0f;

// The one text of the entity carrying `Marker`; none with zero or several.
template <class Marker>
engine::Mut<engine::ui::Text> single_text(engine::World& world) {
  auto found = world.query<engine::ui::Text, engine::With<Marker>>().single();
  if (!found) return {};
  return std::get<0>(*found);
}

// Shows `value` in `text`, wrapped within the window less `margin` on either side; writes only
// what differs, as a changed text is shaped and laid out again.
void show_line(engine::World& world, engine::Mut<engine::ui::Text>& text, std::string_view value,
               float margin) {
  const float width = world.resource<engine::ui::UiViewport>().logical_size().x;
  const float wrap = std::max(width - 2.0f * margin, 1.0f);
  if (text.read().wrap_width != wrap) text->wrap_width = wrap;
  if (text.read().value != value) text->value = value;
}

}  // namespace

void setup_ui(engine::World& world) {
  const UiFonts fonts = load_ui_fonts(world.resource<engine::assets::AssetServer>());
  world.commands().insert_resource(fonts);
  world.commands().spawn(
      Node{.position_type = PositionType::Absolute,
           .left = engine::ui::px(kStatusMargin),
           .top = engine::ui::px(kStatusMargin)},
      engine::ui::Text{.value = "Connecting...", .font = fonts.regular, .font_size = 13},
      engine::ui::TextColor{Color::srgb(0.557f, 0.557f, 0.576f)}, StatusText{});
  world.commands().spawn(Node{.position_type = PositionType::Absolute,
                              .left = engine::ui::px(kVersionMargin),
                              .bottom = engine::ui::px(kVersionMargin)},
                         engine::ui::Text{.value = fmt::format("Client: {}", kClientVersion),
                                          .font = fonts.regular,
                                          .font_size = 11},
                         engine::ui::TextColor{Color::srgba(0.5f, 0.5f, 0.5f, 0.6f)},
                         VersionText{});
  spawn_pause_menu(world.commands(), fonts);
}

void update_ui(engine::World& world) {
  auto text = single_text<StatusText>(world);
  if (!text) return;
  show_line(world, text, world.resource<ClientState>().status_text, kStatusMargin);
}

void update_version_text(engine::World& world) {
  auto text = single_text<VersionText>(world);
  if (!text) return;
  const auto& version = world.resource<ClientState>().server_version;
  // Formatted into a buffer the system keeps, so an unchanged line costs no allocation.
  std::string& line = world.local<std::string>();
  line.clear();
  fmt::format_to(std::back_inserter(line), "Client: {} | Server: {}", kClientVersion,
                 version ? std::string_view(*version) : "connecting...");
  show_line(world, text, line, kVersionMargin);
}

void cleanup_game_ui(engine::World& world) {
  despawn_all_with<StatusText, VersionText, PauseMenu, DisconnectScreen>(world);
  engine::log::info(kLog, "Cleaned up game UI");
}

bool any_button_hovered(const engine::World& world) {
  for (auto [interaction] : world.query<const engine::ui::Interaction>())
    if (interaction.state != engine::ui::InteractionState::None) return true;
  return false;
}

}  // namespace client::ui::hud
