#include "src/bin/client/ui/hud/hud.hpp"

#include <fmt/format.h>

#include "engine/assets/asset_server.hpp"
#include "engine/log/log.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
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

// The one text of the entity carrying `Marker`; none with zero or several.
template <class Marker>
engine::Mut<engine::ui::Text> single_text(engine::World& world) {
  auto found = world.query<engine::ui::Text, engine::With<Marker>>().single();
  if (!found) return {};
  return std::get<0>(*found);
}

}  // namespace

void setup_ui(engine::World& world) {
  const UiFonts fonts = load_ui_fonts(world.resource<engine::assets::AssetServer>());
  world.commands().insert_resource(fonts);
  world.commands().spawn(
      Node{.position_type = PositionType::Absolute,
           .left = engine::ui::px(16),
           .top = engine::ui::px(16)},
      engine::ui::Text{.value = "Connecting...", .font = fonts.regular, .font_size = 13},
      engine::ui::TextColor{Color::srgb(0.557f, 0.557f, 0.576f)}, StatusText{});
  world.commands().spawn(Node{.position_type = PositionType::Absolute,
                              .left = engine::ui::px(12),
                              .bottom = engine::ui::px(12)},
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
  // Written only when it differs: a changed text is shaped and laid out again.
  const std::string& status = world.resource<ClientState>().status_text;
  if (text.read().value != status) text->value = status;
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
  if (text.read().value != line) text->value = line;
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
